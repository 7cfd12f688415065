/*
 * Tests GetNameAndCRN. Given an identifier, it matches one instance by CRN or name and returns the
 * name with its parsed CRN; given none, it shows a numbered list through TerminalUI and reads the
 * user's choice. The fixture replays scripted input through in_, captures prompts in out_ and
 * turns colors off, so prompt text can be compared literally. ValidateIdentifier is also checked
 * for passing on an earlier error.
 */
#include "plugin/utils/identifier.h"

#include <gtest/gtest.h>

#include <sstream>

#include "sdk/terminal/color.h"

namespace krest {
namespace {

// The three CRNs differ only in the segment that the parsed CRN exposes as ServiceInstance.
const std::string kCrnA = "crn:v1:arvenna:public:krest:eu-de-1:a/acc:aaaa::";
const std::string kCrnB = "crn:v1:arvenna:public:krest:eu-de-1:a/acc:bbbb::";
const std::string kCrnC = "crn:v1:arvenna:public:krest:eu-de-1:a/acc:cccc::";

// Only the name and CRN are set; no other instance field matters to identifier resolution.
models::Instance Inst(std::string name, std::string crn) {
  models::Instance i;
  i.Name = std::move(name);
  i.Crn = std::move(crn);
  return i;
}

class IdentifierTest : public ::testing::Test {
 protected:
  // Turning colors off keeps color codes out of the prompt text compared below.
  void SetUp() override { sdk::terminal::SetColorsOff(true); }

  sdk::Result<NameAndCRN> Resolve(const std::vector<models::Instance>& resources,
                                  const std::string& identifier, const std::string& input = "") {
    // str replaces the buffer and clear resets the end-of-file flag left by an earlier call, so
    // each call reads only its own input.
    in_.str(input);
    in_.clear();
    return GetNameAndCRN(resources, identifier, *tr_, ui_);
  }

  std::unique_ptr<Translator> tr_ = NewTranslator("en_US");
  std::istringstream in_;
  std::ostringstream out_, err_;
  // ui_ is declared after the three streams, so they exist before it is constructed with
  // references to them.
  sdk::terminal::TerminalUI ui_{in_, out_, err_};
};

TEST_F(IdentifierTest, ResolvesByNameOrCrn) {
  struct Case {
    const char* what;
    std::vector<models::Instance> resources;
    std::string identifier;
    std::string name, crn;
  };
  // A CRN match takes precedence over any name match, whatever the order, even when two names
  // would otherwise be ambiguous.
  const std::vector<Case> cases = {
      {"unique name", {Inst("web", kCrnA), Inst("db", kCrnB)}, "db", "db", kCrnB},
      {"crn", {Inst("web", kCrnA), Inst("db", kCrnB)}, kCrnA, "web", kCrnA},
      // One instance is named like another's CRN: the CRN wins in either order.
      {"crn after name", {Inst(kCrnB, kCrnA), Inst("db", kCrnB)}, kCrnB, "db", kCrnB},
      {"crn before name", {Inst("db", kCrnB), Inst(kCrnB, kCrnA)}, kCrnB, "db", kCrnB},
      {"crn beats two names",
       {Inst(kCrnC, kCrnA), Inst(kCrnC, kCrnB), Inst("x", kCrnC)},
       kCrnC,
       "x",
       kCrnC},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto got = Resolve(c.resources, c.identifier);
    ASSERT_TRUE(got.ok()) << got.error().message();
    EXPECT_EQ(got->vsName, c.name);
    EXPECT_EQ(got->crnString, c.crn);
    // The parsed CRN must print back to the exact input string.
    EXPECT_EQ(got->crn.ToString(), c.crn);
  }
  EXPECT_EQ(out_.str(), "");  // no prompt when an identifier is given
}

TEST_F(IdentifierTest, Failures) {
  struct Case {
    const char* what;
    std::vector<models::Instance> resources;
    std::string identifier;
    std::string message;
  };
  // The ambiguity message lists the CRNs of the same-named instances in list order and skips the
  // others. Name matching is case-sensitive. Both CRN errors appear only after a name matched,
  // meaning the CRN is parsed after lookup.
  const std::vector<Case> cases = {
      {"ambiguous name",
       {Inst("web", kCrnA), Inst("db", kCrnC), Inst("web", kCrnB)},
       "web",
       "VS name 'web' is ambiguous: more than one VS exist for the provided name: [" + kCrnA + " " +
           kCrnB + "]\n"},
      {"letter case differs",
       {Inst("web", kCrnA)},
       "Web",
       "There is no VS instance with the provided identifier: Web \n"},
      {"unknown",
       {},
       "nothing",
       "There is no VS instance with the provided identifier: nothing \n"},
      {"nine segments", {Inst("web", "crn:v1:a:b:c:d:e:f:g")}, "web", "malformed CRN"},
      {"three scope parts",
       {Inst("web", "crn:v1:a:b:c:d:a/b/c:f:g:h")},
       "web",
       "malformed scope in CRN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto got = Resolve(c.resources, c.identifier);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().message(), c.message);
  }
}

TEST_F(IdentifierTest, ValidateIdentifierPassesEarlierErrorOn) {
  // The earlier error is returned unchanged even though "web" would otherwise be checked against
  // the listed CRNs.
  auto got = ValidateIdentifier("web", {kCrnA, kCrnB}, sdk::Error("earlier"), *tr_);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().message(), "earlier");
}

TEST_F(IdentifierTest, SelectionPromptKeepsNamesHoldingTheSeparator) {
  std::vector<models::Instance> resources = {Inst("web", kCrnA), Inst("db - eu", kCrnB),
                                             Inst("db", kCrnC)};
  // The input answers 7, which is out of range for three instances, then an empty line, then 2.
  auto got = Resolve(resources, "", "7\n\n2\n");
  ASSERT_TRUE(got.ok()) << got.error().message();
  // The name is returned in full even though it contains the " - " used to separate name and CRN
  // in the list.
  EXPECT_EQ(got->vsName, "db - eu");
  EXPECT_EQ(got->crnString, kCrnB);
  EXPECT_EQ(got->crn.ServiceInstance, "bbbb");
  const std::string question = "\nSelect a virtual server:\n1. web - " + kCrnA + "\n2. db - eu - " +
                               kCrnB + "\n3. db - " + kCrnC + "\nEnter a number> ";
  const std::string complaint = "Please enter a number between 1 to 3.\n";
  // An answer is required: the empty line is refused like the out-of-range one.
  EXPECT_EQ(out_.str(),
            question + "7\n" + complaint + question + "\n" + complaint + question + "2\n");
}

TEST_F(IdentifierTest, SelectionPromptFailsWhenInputEnds) {
  // Input ends before any answer, so selection fails instead of prompting forever.
  auto got = Resolve({Inst("web", kCrnA)}, "", "");
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().message(), "Could not read from input: EOF");
}

TEST_F(IdentifierTest, NothingToSelectFrom) {
  // With no instances and no identifier, the call fails with kNoInstancesToDisplay before any list
  // is shown.
  auto got = Resolve({}, "");
  ASSERT_FALSE(got.ok());
  EXPECT_TRUE(got.error().Is(kNoInstancesToDisplay));
  EXPECT_EQ(got.error().message(), "You don't have any Kestrion Virtual Server instances yet.");
  EXPECT_EQ(out_.str(), "");
}

}  // namespace
}  // namespace krest
