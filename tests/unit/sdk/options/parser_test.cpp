/*
 * Tests the command-line Parser, which binds positional arguments, switches, text, text-list and
 * integer flags to fields the caller owns and parses an argument list in POSIX or Windows style.
 * Parse fills the bound fields as it reads and returns a Parsed whose rest holds leftover
 * positionals and whose Given tells which flags appeared; failures are errors of kind
 * kParseErrorKind with exact messages. Parameterised suites pin the rejection messages and
 * accepted forms for both styles, and the remaining tests cover single commands and Declare, which
 * matches flag declarations to bindings by name.
 */
#include "sdk/options/parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sdk::options {
namespace {

using Args = std::vector<std::string>;

// Declarations shaped like the commands': positional command name and
// arguments, switches, text flags with and without a short name, repeatable
// flags, an allowed-value list and an integer.
struct Options {
  // Parse writes into these fields through the addresses handed to the builders, so an Options
  // must outlive every Parse on a parser built from it.
  std::string cmd, name, plan, location, crn;
  std::string output, image_tag, ssh;
  std::vector<std::string> env, tags;
  // These defaults match a fresh Want, so fields a case leaves alone compare equal.
  bool force = false, verbose = false, outbound_only = false;
  std::int64_t count = 0;
};

Parser CreateParser(Options& o) {
  Parser p;
  // Positionals are filled in registration order (Cmd, Name, Plan, Location) and listed in that
  // order when missing. A {letter, name} pair gives a flag short and long forms, Text keeps the
  // last occurrence, TextList appends every occurrence, Switch takes no value, the list after
  // "output" restricts its values, and Int reads a signed 64-bit integer.
  p.Required("Cmd", &o.cmd)
      .Required("Name", &o.name)
      .Required("Plan", &o.plan)
      .Required("Location", &o.location)
      .Text("ssh", &o.ssh)
      .Text({'i', "image-tag"}, &o.image_tag)
      .TextList({'e', "environment"}, &o.env)
      .TextList({'t', "tag"}, &o.tags)
      .Switch("outbound-only", &o.outbound_only)
      .Switch({'f', "force"}, &o.force)
      .Switch({'v', "verbose"}, &o.verbose)
      .Text("output", &o.output, {"json", "JSON"})
      .Int({'n', "count"}, &o.count);
  return p;
}

Parser InstancesParser(Options& o) {
  Parser p;
  // Only Cmd is required, so any further positionals end up in rest.
  p.Required("Cmd", &o.cmd).Text("output", &o.output, {"json", "JSON"});
  return p;
}

Parser DeleteParser(Options& o) {
  Parser p;
  // Optional fills Crn when one is given and is never reported as missing.
  p.Required("Cmd", &o.cmd).Optional("Crn", &o.crn).Switch({'f', "force"}, &o.force);
  return p;
}

struct RejectionCase {
  Style style;
  Args args;
  std::string message;
};

// Lets gtest print a failing parameter as its style and arguments.
std::ostream& operator<<(std::ostream& os, const RejectionCase& c) {
  os << (c.style == Style::kWindows ? "windows:" : "posix:");
  for (const auto& a : c.args) os << " " << a;
  return os;
}

class RejectionTest : public testing::TestWithParam<RejectionCase> {};

TEST_P(RejectionTest, MessageIsExact) {
  const RejectionCase& c = GetParam();
  Options o;
  // A fresh Options per case keeps values from one case out of the next.
  Result<Parsed> r = CreateParser(o).Parse(c.args, c.style);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), c.message);
  // Every rejection, whatever its message, must be of kind kParseErrorKind.
  EXPECT_TRUE(r.error().Is(kParseErrorKind));
}

constexpr Style kPosix = Style::kPosix;
constexpr Style kWin = Style::kWindows;

// POSIX rejections: help flags are not built in; in "-fvxq" f and v are accepted before x is
// named; a multi-byte letter such as "é" is named whole; a value flag at the end, or followed by
// another option, asks for an argument; a switch refuses any "=" value; an allowed-value list
// applies even to an empty value; integers fail on non-digits or on 20 digits, beyond the int64
// range; missing positionals are counted, pluralised and joined with commas and "and".
INSTANTIATE_TEST_SUITE_P(
    Posix, RejectionTest,
    testing::Values(
        RejectionCase{kPosix, {"c", "n", "p", "l", "--bogus"}, "unknown flag `bogus'"},
        RejectionCase{kPosix, {"c", "n", "p", "l", "--bogus=1"}, "unknown flag `bogus'"},
        RejectionCase{kPosix, {"c", "n", "p", "l", "-h"}, "unknown flag `h'"},
        RejectionCase{kPosix, {"c", "n", "p", "l", "--help"}, "unknown flag `help'"},
        // In a group the first unknown letter is named, after known ones.
        RejectionCase{kPosix, {"c", "n", "p", "l", "-fvxq"}, "unknown flag `x'"},
        RejectionCase{kPosix, {"c", "n", "p", "l", "-é"}, "unknown flag `é'"},
        RejectionCase{
            kPosix, {"c", "n", "p", "l", "--output"}, "expected argument for flag `--output'"},
        RejectionCase{
            kPosix, {"c", "n", "p", "l", "-i"}, "expected argument for flag `-i, --image-tag'"},
        RejectionCase{kPosix,
                      {"c", "n", "p", "l", "--image-tag", "-f"},
                      "expected argument for flag `-i, --image-tag', but got option `-f'"},
        RejectionCase{kPosix,
                      {"c", "n", "p", "l", "-e", "--force"},
                      "expected argument for flag `-e, --environment', but got option `--force'"},
        RejectionCase{kPosix,
                      {"c", "n", "p", "l", "--force=true"},
                      "bool flag `-f, --force' cannot have an argument"},
        RejectionCase{kPosix,
                      {"c", "n", "p", "l", "-f=1"},
                      "bool flag `-f, --force' cannot have an argument"},
        RejectionCase{kPosix,
                      {"c", "n", "p", "l", "--outbound-only=yes"},
                      "bool flag `--outbound-only' cannot have an argument"},
        RejectionCase{
            kPosix,
            {"c", "n", "p", "l", "--output", "xml"},
            "Invalid value `xml' for option `--output'. Allowed values are: json or JSON"},
        RejectionCase{kPosix,
                      {"c", "n", "p", "l", "--output="},
                      "Invalid value `' for option `--output'. Allowed values are: json or JSON"},
        RejectionCase{kPosix,
                      {"c", "n", "p", "l", "-n", "ten"},
                      "invalid argument for flag `-n, --count' (expected int): \"ten\" is not a "
                      "whole number"},
        RejectionCase{kPosix,
                      {"c", "n", "p", "l", "--count=99999999999999999999"},
                      "invalid argument for flag `-n, --count' (expected int): "
                      "\"99999999999999999999\" is out of range"},
        RejectionCase{kPosix, {"c", "n", "p"}, "the required argument `Location` was not provided"},
        RejectionCase{
            kPosix, {"c", "n"}, "the required arguments `Plan` and `Location` were not provided"},
        RejectionCase{kPosix,
                      {"c"},
                      "the required arguments `Name`, `Plan` and `Location` were not provided"},
        RejectionCase{kPosix,
                      {},
                      "the required arguments `Cmd`, `Name`, `Plan` and `Location` "
                      "were not provided"},
        // A rejected flag is reported before missing positional arguments.
        RejectionCase{kPosix, {"c", "-h"}, "unknown flag `h'"}));

// Windows rejections: flags start with "/" and take values after ":", the "-" and "--" forms are
// still read, and every message names the flag in "/" form even when "-h" or "--output" was typed.
// "/?" is just another unknown flag, and "/f:" with an empty value still counts as an argument to
// a switch.
INSTANTIATE_TEST_SUITE_P(
    Windows, RejectionTest,
    testing::Values(
        RejectionCase{kWin, {"c", "n", "p", "l", "/bogus"}, "unknown flag `bogus'"},
        RejectionCase{kWin, {"c", "n", "p", "l", "/bogus:1"}, "unknown flag `bogus'"},
        RejectionCase{kWin, {"c", "n", "p", "l", "/h"}, "unknown flag `h'"},
        RejectionCase{kWin, {"c", "n", "p", "l", "/?"}, "unknown flag `?'"},
        RejectionCase{kWin, {"c", "n", "p", "l", "-h"}, "unknown flag `h'"},
        RejectionCase{
            kWin, {"c", "n", "p", "l", "/output"}, "expected argument for flag `/output'"},
        RejectionCase{
            kWin, {"c", "n", "p", "l", "--output"}, "expected argument for flag `/output'"},
        RejectionCase{
            kWin, {"c", "n", "p", "l", "/i"}, "expected argument for flag `/i, /image-tag'"},
        RejectionCase{kWin,
                      {"c", "n", "p", "l", "/image-tag", "/f"},
                      "expected argument for flag `/i, /image-tag', but got option `/f'"},
        RejectionCase{kWin,
                      {"c", "n", "p", "l", "/e", "-f"},
                      "expected argument for flag `/e, /environment', but got option `-f'"},
        RejectionCase{kWin,
                      {"c", "n", "p", "l", "/force:true"},
                      "bool flag `/f, /force' cannot have an argument"},
        RejectionCase{
            kWin, {"c", "n", "p", "l", "/f:"}, "bool flag `/f, /force' cannot have an argument"},
        RejectionCase{kWin,
                      {"c", "n", "p", "l", "/output:xml"},
                      "Invalid value `xml' for option `/output'. Allowed values are: json or JSON"},
        RejectionCase{kWin,
                      {"c", "n", "p", "l", "/n", "1x"},
                      "invalid argument for flag `/n, /count' (expected int): \"1x\" is not a "
                      "whole number"},
        RejectionCase{kWin, {"c", "n", "p"}, "the required argument `Location` was not provided"},
        RejectionCase{
            kWin, {"c", "n"}, "the required arguments `Plan` and `Location` were not provided"}));

struct AcceptCase {
  Style style;
  Args args;
  Options want;
  Args rest;
};

class AcceptTest : public testing::TestWithParam<AcceptCase> {};

// Each field is compared separately so a failure names the one that differs; rest holds
// positionals beyond the four required, in order.
TEST_P(AcceptTest, FillsFieldsAndReturnsLeftovers) {
  const AcceptCase& c = GetParam();
  Options o;
  Result<Parsed> r = CreateParser(o).Parse(c.args, c.style);
  ASSERT_TRUE(r.ok()) << r.error().message();
  EXPECT_EQ(o.cmd, c.want.cmd);
  EXPECT_EQ(o.name, c.want.name);
  EXPECT_EQ(o.plan, c.want.plan);
  EXPECT_EQ(o.location, c.want.location);
  EXPECT_EQ(o.ssh, c.want.ssh);
  EXPECT_EQ(o.image_tag, c.want.image_tag);
  EXPECT_EQ(o.output, c.want.output);
  EXPECT_EQ(o.env, c.want.env);
  EXPECT_EQ(o.tags, c.want.tags);
  EXPECT_EQ(o.force, c.want.force);
  EXPECT_EQ(o.verbose, c.want.verbose);
  EXPECT_EQ(o.outbound_only, c.want.outbound_only);
  EXPECT_EQ(o.count, c.want.count);
  EXPECT_EQ(r->rest, c.rest);
}

// Cmd is "c" in every accepted case, so only the other three positionals vary.
Options Want(std::string name, std::string plan, std::string location) {
  Options o;
  o.cmd = "c";
  o.name = std::move(name);
  o.plan = std::move(plan);
  o.location = std::move(location);
  return o;
}

// Takes Options by value and edits the copy; the captureless lambdas in the cases convert to this
// function pointer.
Options With(Options o, void (*change)(Options&)) {
  change(o);
  return o;
}

INSTANTIATE_TEST_SUITE_P(
    Both, AcceptTest,
    testing::Values(
        // Flags between positional arguments; values after "=" and as the next argument.
        AcceptCase{kPosix,
                   {"c", "--ssh=ssh-rsa AAA", "n", "-i", "tag:1", "p", "--image-tag=tag:2", "l"},
                   With(Want("n", "p", "l"),
                        [](Options& o) {
                          // The value after "=" keeps its space, and "n" after "--ssh=..." is
                          // still read as Name, so flags may sit between positionals.
                          o.ssh = "ssh-rsa AAA";
                          o.image_tag = "tag:2";  // the last occurrence wins
                        }),
                   {}},
        // Repeatable flags keep every value in order; short values attached or after "=".
        AcceptCase{kPosix,
                   {"c", "n", "p", "l", "-e", "a=1", "--environment", "b=2", "-ec=3", "-e=d=4",
                    "-t", "x", "--tag=y"},
                   With(Want("n", "p", "l"),
                        [](Options& o) {
                          // Trace: "-e" then "a=1" takes the next argument, "--environment" then
                          // "b=2" likewise, "-ec=3" takes the rest of the word after the letter,
                          // and "-e=d=4" drops only the first "=", giving "d=4".
                          o.env = {"a=1", "b=2", "c=3", "d=4"};
                          o.tags = {"x", "y"};
                        }),
                   {}},
        // Grouped switches, and a value letter ending a group.
        AcceptCase{kPosix,
                   {"c", "n", "p", "l", "-fv", "-vi", "img", "--outbound-only"},
                   With(Want("n", "p", "l"),
                        [](Options& o) {
                          // "-vi" sets verbose, then i ends the group as a value letter and takes
                          // "img" from the next argument.
                          o.force = o.verbose = o.outbound_only = true;
                          o.image_tag = "img";
                        }),
                   {}},
        // On POSIX a path is a value and a positional argument, never a flag.
        AcceptCase{kPosix,
                   {"c", "/n", "p", "l", "--ssh", "/home/me/key.pub", "extra"},
                   With(Want("/n", "p", "l"), [](Options& o) { o.ssh = "/home/me/key.pub"; }),
                   {"extra"}},
        // "--" ends the flags; "-" alone and "---x" are not flags; values may
        // be "--" or begin with "---".
        AcceptCase{kPosix,
                   {"c", "-", "--ssh", "---x", "p", "--", "-f", "--output", "-"},
                   With(Want("-", "p", "-f"), [](Options& o) { o.ssh = "---x"; }),
                   {"--output", "-"}},
        AcceptCase{kPosix,
                   {"c", "n", "p", "l", "--ssh", "--", "--output", "JSON", "-n=-7"},
                   With(Want("n", "p", "l"),
                        [](Options& o) {
                          // A value flag takes "--" as its value instead of ending the flags, as
                          // it takes "---x" in the case before, where the later "--" does end
                          // them, so "-f" becomes Location and "--output" and "-" go to rest.
                          o.ssh = "--";
                          o.output = "JSON";
                          // After "=" an integer may carry a minus sign, and the next case shows a
                          // plus sign is accepted too.
                          o.count = -7;
                        }),
                   {}},
        AcceptCase{kPosix,
                   {"c", "n", "p", "l", "--count=+12", "a", "b"},
                   With(Want("n", "p", "l"), [](Options& o) { o.count = 12; }),
                   {"a", "b"}},
        // Windows: "/" flags with ":" values, also as the next argument, and
        // the POSIX forms.
        AcceptCase{kWin,
                   {"c", "n", "/i:img", "/ssh", "key", "p", "/e:a=1", "/environment", "b=2", "-e",
                    "c=3", "--tag=t", "/f", "/outbound-only", "/output:json", "l", "rest"},
                   With(Want("n", "p", "l"),
                        [](Options& o) {
                          // "/i:img" splits at the first ":", "/ssh" takes "key" from the next
                          // argument, and "-e" and "--tag=" work alongside the "/" forms; "rest"
                          // is the one positional beyond the four.
                          o.image_tag = "img";
                          o.ssh = "key";
                          o.env = {"a=1", "b=2", "c=3"};
                          o.tags = {"t"};
                          o.force = o.outbound_only = true;
                          o.output = "json";
                        }),
                   {"rest"}},
        // Windows: a value may hold ":" after the first one; "/" alone is positional.
        AcceptCase{kWin,
                   {"c", "/", "p", "l", "/ssh:C:\\keys\\a.pub"},
                   With(Want("/", "p", "l"), [](Options& o) { o.ssh = "C:\\keys\\a.pub"; }),
                   {}}));

// The commands' own edge cases.
TEST(ParserCommandsTest, InstancesWithXmlOutputNamesTheAllowedValues) {
  Options o;
  // The same bad value is reported with the flag spelled in the style being parsed.
  auto posix = InstancesParser(o).Parse({"instances", "--output", "xml"}, kPosix);
  ASSERT_FALSE(posix.ok());
  EXPECT_EQ(posix.error().message(),
            "Invalid value `xml' for option `--output'. Allowed values are: json or JSON");
  auto win = InstancesParser(o).Parse({"instances", "/output", "xml"}, kWin);
  ASSERT_FALSE(win.ok());
  EXPECT_EQ(win.error().message(),
            "Invalid value `xml' for option `/output'. Allowed values are: json or JSON");
}

TEST(ParserCommandsTest, InstancesWithHelpFlagIsUnknownFlag) {
  for (Style style : {kPosix, kWin}) {
    Options o;
    // "-h" is unknown in both styles, since the Windows style reads "-" forms as well.
    auto r = InstancesParser(o).Parse({"instances", "-h"}, style);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "unknown flag `h'");
  }
}

TEST(ParserCommandsTest, InstancesLeftoverArgumentsAreReturned) {
  Options o;
  // Positionals beyond Cmd keep their order in rest even with a flag between them, and Given finds
  // the flag by its long name.
  auto r = InstancesParser(o).Parse({"instances", "extra", "--output", "JSON", "more"}, kPosix);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->rest, (Args{"extra", "more"}));
  EXPECT_EQ(o.output, "JSON");
  EXPECT_TRUE(r->Given("output"));
}

TEST(ParserCommandsTest, InstanceCreateWithOnlyNameKeepsTheNameFound) {
  Options o;
  // Name is assigned as soon as it is read, so it stays set although Parse fails.
  auto r = CreateParser(o).Parse({"instance-create", "myvs"}, kPosix);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "the required arguments `Plan` and `Location` were not provided");
  EXPECT_EQ(o.name, "myvs");
  EXPECT_EQ(o.plan, "");
}

TEST(ParserCommandsTest, PositionalsReadBeforeARejectionStayFilled) {
  Options o;
  // Parsing stops at the unknown flag: "myvs" before it is kept, while "plan" after it is never
  // assigned.
  auto r = CreateParser(o).Parse({"instance-create", "myvs", "--bogus", "plan", "loc"}, kPosix);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "unknown flag `bogus'");
  EXPECT_EQ(o.name, "myvs");
  EXPECT_EQ(o.plan, "");
}

TEST(ParserCommandsTest, OptionalPositionalMayBeAbsentAndIsNeverNamed) {
  Options o;
  auto r = DeleteParser(o).Parse({"instance-delete", "-f"}, kPosix);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(o.crn, "");
  EXPECT_TRUE(o.force);
  EXPECT_TRUE(r->Given("force"));
  EXPECT_FALSE(r->Given("output"));

  Options none;
  // With no arguments only Cmd is reported; the optional Crn is left out of the message.
  auto missing_cmd = DeleteParser(none).Parse({}, kPosix);
  ASSERT_FALSE(missing_cmd.ok());
  EXPECT_EQ(missing_cmd.error().message(), "the required argument `Cmd` was not provided");
}

TEST(ParserCommandsTest, AllowedValuesJoinWithCommasAndOr) {
  struct Case {
    std::vector<std::string> allowed;
    std::string listed;
  };
  // Join rule: one value alone, two joined by "or", more by commas with "or" before the last. Each
  // TextList value is checked, so "a" passes and "z" fails.
  for (const Case& c :
       {Case{{"a"}, "a"}, Case{{"a", "b"}, "a or b"}, Case{{"a", "b", "c", "d"}, "a, b, c or d"}}) {
    std::vector<std::string> got;
    Parser p;
    p.TextList("pick", &got, c.allowed);
    auto r = p.Parse({"--pick", "a", "--pick", "z"}, kPosix);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(),
              "Invalid value `z' for option `--pick'. Allowed values are: " + c.listed);
  }
}

TEST(ParserCommandsTest, ShortOnlyFlagDisplaysItsOneName) {
  std::string v;
  Parser p;
  // An empty long name makes a short-only flag, shown as "-x" or "/x" with no second name; "-xval"
  // attaches its value.
  p.Text({'x', ""}, &v);
  auto posix = p.Parse({"-x"}, kPosix);
  ASSERT_FALSE(posix.ok());
  EXPECT_EQ(posix.error().message(), "expected argument for flag `-x'");
  auto win = p.Parse({"/x"}, kWin);
  ASSERT_FALSE(win.ok());
  EXPECT_EQ(win.error().message(), "expected argument for flag `/x'");
  ASSERT_TRUE(p.Parse({"-xval"}, kPosix).ok());
  EXPECT_EQ(v, "val");
}

// A command declares its flags once; the parser binds them by name and the
// host is told their names in its own form.
TEST(ParserDeclare, BindsDeclaredFlagsAndNamesThemForTheHost) {
  // Each FlagDecl gives names, a kind, a description id and optionally allowed values.
  const std::vector<FlagDecl> flags = {
      {{'t', "tag"}, FlagKind::kTextList, "flagTagDesc"},
      {"output", FlagKind::kText, "jsonDescription", {"json", "JSON"}},
      {{'f', "force"}, FlagKind::kSwitch, "flagForceDesc"},
      {{'n', "count"}, FlagKind::kInt, "countDesc"},
  };
  // MetadataName lists the names without dashes, short first; HasValue is true for the text flag
  // and false for the switch.
  EXPECT_EQ(flags[0].MetadataName(), "t, tag");
  EXPECT_EQ(flags[1].MetadataName(), "output");
  EXPECT_TRUE(flags[1].HasValue());
  EXPECT_FALSE(flags[2].HasValue());

  std::string cmd, output;
  std::vector<std::string> tags;
  bool force = false;
  std::int64_t count = 0;
  Parser p;
  p.Required("Cmd", &cmd)
      .Declare(flags, {{"tag", &tags}, {"output", &output}, {"force", &force}, {"count", &count}});
  auto parsed =
      p.Parse({"c", "-t", "a", "--tag=b", "--output", "json", "-f", "-n", "3"}, Style::kPosix);
  ASSERT_TRUE(parsed.ok()) << parsed.error().message();
  EXPECT_EQ(tags, (Args{"a", "b"}));
  EXPECT_EQ(output, "json");
  EXPECT_TRUE(force);
  EXPECT_EQ(count, 3);
  // The allowed values come from the declaration too.
  EXPECT_FALSE(p.Parse({"c", "--output", "xml"}, Style::kPosix).ok());
}

TEST(ParserDeclare, ADeclarationThatDriftsFromTheBindingsFailsEveryParse) {
  const std::vector<FlagDecl> flags = {{{'f', "force"}, FlagKind::kSwitch, "d"},
                                       {"output", FlagKind::kText, "d"}};
  bool force = false;
  std::string output;
  struct Case {
    const char* name;
    std::vector<std::pair<std::string_view, FlagTarget>> targets;
    const char* message;
  };
  // The three mismatches are a declaration with no binding, a binding with no declaration and a
  // switch bound to a string field; each has its own message.
  const Case cases[] = {
      {"unbound", {{"force", &force}}, "flag `output' is declared but not bound"},
      {"undeclared",
       {{"force", &force}, {"output", &output}, {"verbose", &force}},
       "flag `verbose' is bound but not declared"},
      {"wrong kind",
       {{"force", &output}, {"output", &output}},
       "flag `force' is bound to a field of another kind"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Parser p;
    p.Declare(flags, c.targets);
    // Nothing positional is declared, so with empty arguments the declaration mismatch is the only
    // possible failure, and Parse must report it.
    auto parsed = p.Parse({}, Style::kPosix);
    ASSERT_FALSE(parsed.ok());
    EXPECT_EQ(parsed.error().message(), c.message);
  }
}

}  // namespace
}  // namespace sdk::options
