// Output that cannot reach standard output is a failure: the run ends with
// status 1 and says so on standard error, and a closed standard output never
// lets the output land in a file the plugin opens.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/e2e/support/plugin_run.h"
#include "tests/e2e/support/sample_instances.h"

namespace krest::e2e {
namespace output_failure_test {

const std::string kNoSpace = "cannot write to standard output: No space left on device\n";
const std::string kClosed = "cannot write to standard output: Bad file descriptor\n";

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(OutputFailure, LostOutputEndsWithStatusOneAndAMessage) {
  struct Case {
    const char* name;
    StdoutTarget target;
    std::vector<std::string> args;
    std::string err;  // the whole standard error
  };
  const std::vector<Case> cases = {
      {"table to a full disk", StdoutTarget::kDevFull, {"instances"}, kNoSpace},
      {"JSON to a full disk",
       StdoutTarget::kDevFull,
       {"instances", "--output", "json"},
       "FAILED\nUnable write JSON to UI: No space left on device \n\n\n" + kNoSpace},
      {"metadata to a full disk", StdoutTarget::kDevFull, {"SendMetadata"}, kNoSpace},
      {"table to a closed output", StdoutTarget::kClosed, {"instances"}, kClosed},
      {"JSON to a closed output",
       StdoutTarget::kClosed,
       {"instance", "web", "--output", "json"},
       kClosed},
      {"metadata to a closed output", StdoutTarget::kClosed, {"SendMetadata"}, kClosed},
  };
  PlatformOptions options;
  options.emulator.fixture_json = FixtureWithInstances(nlohmann::json::array({WebInstance()}));
  auto p = Platform::Start(options);
  ASSERT_TRUE(p.ok()) << p.error().message();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The trace file is the first file opened after the configuration.
    const std::string trace = (*p)->dir() + "/trace.log";
    std::remove(trace.c_str());
    RunResult r = (*p)->RunWithStdout(c.target, c.args, {{"ARVCTL_TRACE", trace}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err);
    const std::string traced = ReadWholeFile(trace);
    EXPECT_EQ(traced.find("Cloud state"), std::string::npos) << traced;
    EXPECT_EQ(traced.find("\"resource_plan_id\": "), std::string::npos) << traced;
    EXPECT_EQ(traced.find("{\"Name\":\"krest\""), std::string::npos) << traced;
  }
}

}  // namespace output_failure_test
}  // namespace krest::e2e
