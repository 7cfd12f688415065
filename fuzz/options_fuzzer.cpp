// The option parser over an argument list: the input's lines are the
// arguments; the first byte picks the option style. The declaration has every
// kind of flag and positional argument the commands use.
#include "fuzz/check.h"
#include "sdk/options/parser.h"

using krest::fuzz::Check;

// Reads one argument list per input; no global state is kept between runs.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An empty input has no style byte, so it is skipped before data[0] is read.
  if (size == 0) return 0;
  // Only the low bit of the first byte counts: 0x01 and 0xFF pick Windows style, 0x00 and 0x02
  // pick POSIX style.
  const auto style = (data[0] & 1) ? sdk::options::Style::kWindows : sdk::options::Style::kPosix;
  std::vector<std::string> args =
      krest::fuzz::SplitAt(krest::fuzz::AsText(data + 1, size - 1), '\n');

  std::string cmd, name, plan, crn, output, ssh, image;
  std::vector<std::string> tags, env;
  bool force = false, outbound = false;
  std::int64_t count = 0;
  // One declaration of each kind: text limited to an allowed list, plain text, text lists,
  // switches, and an integer that has only a short name.
  const std::vector<sdk::options::FlagDecl> flags = {
      {"output", sdk::options::FlagKind::kText, "d", {"json", "JSON"}},
      {"ssh", sdk::options::FlagKind::kText, "d"},
      {{'i', "image-tag"}, sdk::options::FlagKind::kText, "d"},
      {{'t', "tag"}, sdk::options::FlagKind::kTextList, "d"},
      {{'e', "environment"}, sdk::options::FlagKind::kTextList, "d"},
      {{'f', "force"}, sdk::options::FlagKind::kSwitch, "d"},
      {"outbound-only", sdk::options::FlagKind::kSwitch, "d"},
      {{'n', ""}, sdk::options::FlagKind::kInt, "d"},
  };
  sdk::options::Parser parser;
  parser.Required("Cmd", &cmd)
      .Required("Name", &name)
      .Optional("Plan", &plan)
      .Optional("Crn", &crn)
      .Declare(flags, {{"output", &output},
                       {"ssh", &ssh},
                       {"image-tag", &image},
                       {"tag", &tags},
                       {"environment", &env},
                       {"force", &force},
                       {"outbound-only", &outbound},
                       {"n", &count}});
  auto parsed = parser.Parse(args, style);
  if (parsed.ok()) {
    // A success must keep the output flag within its allowed list, must have taken both required
    // positionals from the arguments, and must never report more leftovers than there were
    // arguments.
    Check(output.empty() || output == "json" || output == "JSON",
          "a value outside the allowed list");
    Check(args.size() >= 2, "success without both required arguments");
    Check(parsed->rest.size() <= args.size(), "more rest arguments than arguments");
  } else {
    // Every rejection must explain itself, because commands pass the message on as the usage
    // error's cause.
    Check(!parsed.error().message().empty(), "a rejection without a message");
  }
  return 0;
}
