// Requests in flight at once (KREST_MAX_PARALLEL above 1) against one at a
// time (KREST_MAX_PARALLEL=1): the same standard output, standard error, exit
// status and trace, byte for byte once the clock readings are masked, with
// several pages, answer delays that reorder the answers, and details and tags
// calls that fail.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include "tests/e2e/support/plugin_run.h"
#include "tests/e2e/support/sample_instances.h"

namespace krest::e2e {
namespace parallel_test {

// 23 instances over 4 pages of 7; some details refused (two that still let
// the instance be shown, one that does not), some tags refused.
nlohmann::json ParallelFixtureInstances() {
  nlohmann::json list = nlohmann::json::array();
  for (int i = 0; i < 23; ++i) {
    char id[16];
    std::snprintf(id, sizeof id, "par-%04d", i);
    nlohmann::json instance = PlainInstance("vs-" + std::to_string(i), id);
    instance["tags"] = {"n:" + std::to_string(i)};
    if (i % 5 == 1) {
      instance["details_message"] = "FreePlanExpired";
      instance["details_status"] = 403;
    } else if (i % 7 == 3) {
      instance["details_message"] = "InternalServerError";
      instance["details_status"] = 500;
    } else if (i == 9) {
      instance.erase("details");  // a refusal without a message
    }
    if (i % 6 == 2) {
      instance["tags_error"] = "tagging is down";
      instance["tags_status"] = 503;
    }
    list.push_back(instance);
  }
  return list;
}

std::string ReadTraceFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The readings of the clock (dump times, elapsed times, the listing's
// duration) and the emulator's fresh identifier in every error answer.
std::string MaskClock(std::string text) {
  static const std::regex stamp(R"(\[\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d)\])");
  static const std::regex elapsed(R"((Elapsed:(\x1B\[0m)?) \d+ms)");
  static const std::regex duration(R"(duration: [0-9.e+-]+m?s)");
  static const std::regex answer_id(R"re("(trace|transaction_id)":"[0-9a-f-]+")re");
  text = std::regex_replace(text, stamp, "[T]");
  text = std::regex_replace(text, elapsed, "$1 Nms");
  text = std::regex_replace(text, answer_id, "\"$1\":\"ID\"");
  return std::regex_replace(text, duration, "duration: D");
}

struct ParallelRun {
  RunResult result;
  std::string trace;
};

// Run `n` of a scenario, in the given mode; colours are on in every other run.
ParallelRun RunInMode(Platform& p, const std::vector<std::string>& args, const std::string& mode,
                      int n) {
  const std::string trace = p.dir() + "/trace-" + std::to_string(n) + "-" + mode + ".log";
  std::map<std::string, std::string> env = {{"ARVCTL_TRACE", trace}};
  if (!mode.empty()) env["KREST_MAX_PARALLEL"] = mode;
  ParallelRun run{p.Run(args, "", /*colors=*/n % 2 == 1, env), ""};
  run.trace = MaskClock(ReadTraceFile(trace));
  return run;
}

TEST(ParallelRequests, OutputAndTraceMatchTheSequentialRun) {
  struct Scenario {
    const char* name;
    std::vector<emulator::Fault> faults;
  };
  emulator::Fault slow_details;
  slow_details.method = "GET";
  slow_details.path_prefix = "/api/v2/dashboard";
  slow_details.delay_ms = 15;
  emulator::Fault tags_down{"GET", "/v3/tags", 502, R"({"errors":[{"message":"gateway"}]})"};
  emulator::Fault details_down{"GET", "/api/v2/dashboard", 500, "not json"};
  const std::vector<Scenario> scenarios = {
      {"failures of the fixture, details answered late", {slow_details}},
      {"every tags call refused", {tags_down}},
      {"every details call refused with a body that is not JSON", {details_down}},
  };
  const std::vector<std::vector<std::string>> commands = {
      {"instances"},        {"instances", "--output", "json"},
      {"instance", "vs-4"}, {"instance", "vs-6", "--output", "json"},
      {"instance", "vs-1"},  // details refused, shown without them
      {"instance", "vs-3"},  // details refused: the command fails
  };

  PlatformOptions options;
  options.emulator.fixture_json = FixtureWithInstances(ParallelFixtureInstances());
  options.emulator.page_size = 7;
  options.emulator.latency_ms = 5;
  auto platform = Platform::Start(options);
  ASSERT_TRUE(platform.ok()) << platform.error().message();
  Platform& p = **platform;

  int n = 0;
  for (const Scenario& scenario : scenarios) {
    p.emu().ClearFaults();
    for (const emulator::Fault& fault : scenario.faults) p.emu().InjectFault(fault);
    for (const auto& args : commands) {
      ++n;
      std::string line = scenario.name;
      for (const std::string& arg : args) line += " " + arg;
      SCOPED_TRACE(line);
      const ParallelRun sequential = RunInMode(p, args, "1", n);
      ASSERT_NE(sequential.trace.find("[T]"), std::string::npos) << sequential.result.err;
      for (const char* mode : {"", "3"}) {
        SCOPED_TRACE(std::string("KREST_MAX_PARALLEL=") + mode);
        const ParallelRun parallel = RunInMode(p, args, mode, n);
        EXPECT_EQ(parallel.result.out, sequential.result.out);
        EXPECT_EQ(parallel.result.err, sequential.result.err);
        EXPECT_EQ(parallel.result.status, sequential.result.status);
        EXPECT_EQ(parallel.trace, sequential.trace);
      }
    }
  }
}

TEST(ParallelRequests, ConnectionsPerHostAreBounded) {
  PlatformOptions options;
  options.emulator.fixture_json = FixtureWithInstances(ParallelFixtureInstances());
  options.emulator.latency_ms = 20;
  auto platform = Platform::Start(options);
  ASSERT_TRUE(platform.ok()) << platform.error().message();
  Platform& p = **platform;
  const int before = p.emu().ConnectionCount();
  RunResult r = p.Run({"instances", "--output", "json"}, "", false, {{"KREST_MAX_PARALLEL", "3"}});
  ASSERT_EQ(r.status, 0) << r.err;
  // One connection for the login renewal, at most three for everything else.
  const int opened = p.emu().ConnectionCount() - before;
  EXPECT_GT(opened, 2);
  EXPECT_LE(opened, 4);
  // Every instance's details and tags were asked for exactly once.
  std::map<std::string, int> asked;
  for (const auto& request : p.ServiceRequests()) ++asked[request.path];
  EXPECT_EQ(asked["/api/v2/dashboard"], 23);
  EXPECT_EQ(asked["/v3/tags"], 23);
}

TEST(ParallelRequests, ABadSettingIsAConfigurationError) {
  auto platform = Platform::Start();
  ASSERT_TRUE(platform.ok()) << platform.error().message();
  for (const char* value : {"0", "65", "abc", "-1", "4x", " 8", "99999999999999999999"}) {
    SCOPED_TRACE(value);
    RunResult r = (*platform)->Run({"instances"}, "", false, {{"KREST_MAX_PARALLEL", value}});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string("configuration error: KREST_MAX_PARALLEL must be a whole number "
                                 "from 1 to 64, not \"") +
                         value + "\"\n");
    EXPECT_EQ(r.status, 2);
  }
  EXPECT_TRUE((*platform)->ServiceRequests().empty());
  // The metadata does not depend on it.
  RunResult md = (*platform)->Run({"SendMetadata"}, "", false, {{"KREST_MAX_PARALLEL", "abc"}});
  EXPECT_EQ(md.status, 0);
  EXPECT_EQ(md.err, "");
}

}  // namespace parallel_test
}  // namespace krest::e2e
