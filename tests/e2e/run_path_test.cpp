// The run path against the platform emulator: token renewal and its
// write-back, the plugin configuration, failed renewals, dispatch without a
// match, usage errors with the stand-in's help, and what the trace shows.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/e2e/support/run_path_support.h"

namespace krest::e2e {
namespace run_path_test {

namespace fs = std::filesystem;

// Starts a platform with default options. A failed start is recorded as a non-fatal failure that
// carries the error message, and the function returns nullptr, so every test asserts on the
// pointer before it uses it.
std::unique_ptr<Platform> StartRunPathPlatform() {
  auto platform = Platform::Start();
  EXPECT_TRUE(platform.ok()) << platform.error().message();
  return platform.ok() ? std::move(platform.value()) : nullptr;
}

// Returns one string member of the emulator state's "identity" object, or "" when that member is
// absent. The tests read latest_access_token and latest_refresh_token here and compare them with
// what the plugin sent or wrote back.
std::string Identity(Platform& p, const char* member) {
  return p.emu().State()["identity"].value(member, "");
}

// Lists the bare names directly inside dir in directory_iterator order, which is unspecified. Here
// it is only compared with empty or one-element vectors, where order cannot matter. A missing dir
// throws filesystem_error.
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  return names;
}

TEST(RunPath, TokenRenewalRewritesTheHostConfiguration) {
  auto p = StartRunPathPlatform();
  ASSERT_TRUE(p);
  // The real refresh token and account are carried into the hand-written text, so the renewal
  // still succeeds against the emulator and only layout, extra members and numbers differ from a
  // normal file.
  const std::string old_refresh = ReadHostConfig(*p)["IAMRefreshToken"];
  const OrderedJson account = ReadHostConfig(*p)["Account"];
  // Unsorted, with members the plugin does not know and numbers that a double
  // would not hold exactly.
  const std::string before = R"({
  "Zeta": {"y": [3, "b", null], "x": 123456789012345678901234567890},
  "IAMRefreshToken": ")" + old_refresh +
                             R"(",
  "Locale": "en_US",
  "IAMEndpoint": "https://identity.invalid",
  "IAMToken": "Bearer stale",
  "Account": {"Owner": ")" + account.value("Owner", "") +
                             R"(", "GUID": ")" + account.value("GUID", "") + R"(", "Name": ")" +
                             account.value("Name", "") + R"("},
  "APIEndpoint": "https://cloud.arvenna.example",
  "Ratio": 0.1000000000000000055511151231257827,
  "SDKVersion": "0.4.0",
  "alpha": "a <tag> & more"
})";
  // The whole file is replaced, so the comparison after the run covers every member written here,
  // including those the plugin never reads.
  ASSERT_TRUE(WriteText(HostConfigPath(*p), before));

  RunResult r = p->Run({"instances"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);

  // One exchange of the stored refresh token, at IAM_ENDPOINT rather than the
  // file's endpoint.
  std::vector<emulator::RecordedRequest> exchanges;
  // The journal holds every request the emulator received, and only the token exchanges are kept.
  for (const auto& request : p->emu().Journal()) {
    if (request.path == "/identity/token") exchanges.push_back(request);
  }
  // Exactly one exchange: no renewal, or a retry, both fail here.
  ASSERT_EQ(exchanges.size(), 1u);
  EXPECT_EQ(exchanges[0].method, "POST");
  EXPECT_EQ(exchanges[0].status, 200);
  // The form body proves that the stored refresh token itself was the one exchanged.
  EXPECT_EQ(exchanges[0].body,
            "grant_type=refresh_token&refresh_token=" + old_refresh + "&response_type=cloud_iam");

  const std::string access = Identity(*p, "latest_access_token");
  const std::string refresh = Identity(*p, "latest_refresh_token");
  ASSERT_FALSE(access.empty());
  // The emulator hands out a new refresh token, so a file still holding old_refresh would mean no
  // write-back took place.
  ASSERT_NE(refresh, old_refresh);
  const std::string token = "Bearer " + access;

  // Every member kept, the two tokens replaced, members sorted at every level.
  nlohmann::json sorted = nlohmann::json::parse(before);
  // nlohmann::json keeps object keys sorted, so sorted is the expected content with keys sorted at
  // every level. ParseOrdered keeps the file's own order, so the ordered comparison also checks
  // the order.
  sorted["IAMToken"] = token;
  sorted["IAMRefreshToken"] = refresh;
  const std::string after = ReadText(HostConfigPath(*p));
  EXPECT_EQ(ParseOrdered(after), OrderedJson(sorted)) << after;
  // 123456789012345678901234567890 does not fit a 64-bit integer and parses to a double, so the
  // object comparison cannot see lost digits. The text search checks that they survived verbatim,
  // and the same holds for Ratio's 34 significant digits.
  EXPECT_NE(after.find("\"x\": 123456789012345678901234567890"), std::string::npos) << after;
  EXPECT_NE(after.find("\"Ratio\": 0.1000000000000000055511151231257827"), std::string::npos)
      << after;
  // 0600 means owner read and write only, because the file now holds live tokens.
  EXPECT_EQ(FileMode(HostConfigPath(*p)), 0600);

  // The commands of this run send the new token.
  auto requests = p->ServiceRequests();
  // A non-empty list keeps the loop below from passing with nothing checked.
  ASSERT_FALSE(requests.empty());
  for (const auto& request : requests) {
    EXPECT_EQ(HeaderOf(request, "Authorization"), token) << request.path;
  }
}

TEST(RunPath, PluginConfigurationHoldsTheSixEndpointKeys) {
  auto p = StartRunPathPlatform();
  ASSERT_TRUE(p);
  const std::string file = PluginConfigPath(*p);
  // Five URL variables, each replacing the emulator base URL that Platform::Environment gives
  // every one of them by default.
  auto overrides = [](const std::string& tag) {
    return std::map<std::string, std::string>{
        {"KREST_BROKER_URL", "https://broker-" + tag + ".invalid"},
        {"KREST_RES_CTRL_URL", "https://controller-" + tag + ".invalid"},
        {"KREST_CATALOG_URL", "https://catalog-" + tag + ".invalid"},
        {"KREST_TAGGING_URL", "https://tagging-" + tag + ".invalid"},
        {"KREST_DOCKER_NOTARY_URL", "https://notary-" + tag + ".invalid"}};
  };
  // The keys are listed in sorted order, and ParseOrdered keeps file order, so equality also
  // checks that the file is written sorted. arvreg_port is "4443" in every round without any
  // override.
  auto expected = [](const std::string& tag) {
    return OrderedJson{{"arvreg_port", "4443"},
                       {"broker_url", "https://broker-" + tag + ".invalid"},
                       {"catalog_url", "https://catalog-" + tag + ".invalid"},
                       {"docker_notary_url", "https://notary-" + tag + ".invalid"},
                       {"res_crtl_url", "https://controller-" + tag + ".invalid"},
                       {"tagging_url", "https://tagging-" + tag + ".invalid"}};
  };

  // No plugin directory yet: it is made and the file written.
  ASSERT_FALSE(fs::exists(p->dir() + "/arvctl/plugins"));
  // No arguments, empty input, no colours. The run must print nothing on either stream.
  RunResult r = p->Run({}, "", false, overrides("one"));
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_EQ(ParseOrdered(ReadText(file)), expected("one")) << ReadText(file);
  EXPECT_EQ(FileMode(file), 0600);
  // The new directory holds only config.json, so no temporary or backup file is left behind on a
  // normal write.
  EXPECT_EQ(Entries(p->dir() + "/arvctl/plugins/krest"), std::vector<std::string>{"config.json"});

  // Stale values are rewritten; a key of someone else's stays.
  ASSERT_TRUE(WriteText(file, R"({"zz_note": [1, "two"], "broker_url": "https://stale.invalid"})"));
  r = p->Run({}, "", false, overrides("two"));
  EXPECT_EQ(r.out + r.err, "");
  OrderedJson with_note = expected("two");
  // A member the plugin does not own keeps its value and sorts after the six keys.
  with_note["zz_note"] = {1, "two"};
  EXPECT_EQ(ParseOrdered(ReadText(file)), with_note) << ReadText(file);
  EXPECT_EQ(FileMode(file), 0600);

  // Content that is not a JSON object is kept beside the file, and the trace
  // says where; the run goes on with the six keys alone.
  const std::string garbage = "broker_url = https://hand-edited.invalid\n";
  ASSERT_TRUE(WriteText(file, garbage));
  auto env = overrides("three");
  // With ARVCTL_TRACE set to "true" the trace goes to standard error, which is why the backup path
  // is searched for in r.err.
  env["ARVCTL_TRACE"] = "true";
  r = p->Run({}, "", false, env);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find(file + ".bak"), std::string::npos) << r.err;
  EXPECT_EQ(ReadText(file + ".bak"), garbage);
  EXPECT_EQ(FileMode(file + ".bak"), 0600);
  // The rewritten file holds the six keys alone, and the hand-edited broker_url is not carried
  // over.
  EXPECT_EQ(ParseOrdered(ReadText(file)), expected("three")) << ReadText(file);
}

// A plugin configuration that cannot be loaded at all ends the run before the
// token is renewed; nothing is written over it.
TEST(RunPath, UnloadablePluginConfigurationStopsTheRun) {
  auto p = StartRunPathPlatform();
  ASSERT_TRUE(p);
  const std::string file = PluginConfigPath(*p);
  // A directory where the plugin's file should be cannot be read as one. The inner entry is
  // checked again at the end to show the directory was left as it was.
  ASSERT_TRUE(fs::create_directories(file + "/inside"));
  const std::string before = ReadText(HostConfigPath(*p));
  RunResult r = p->Run({"instances"});
  EXPECT_EQ(r.out, "");
  // Status 2, unlike the status 1 of failed renewals and usage errors further down.
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find(file), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("FAILED"), std::string::npos) << r.err;
  // One line only: the first newline is the last character.
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  // An empty journal shows that no token exchange was even tried.
  EXPECT_TRUE(p->emu().Journal().empty());
  EXPECT_EQ(ReadText(HostConfigPath(*p)), before);
  EXPECT_EQ(Entries(file), std::vector<std::string>{"inside"});
}

TEST(RunPath, NoMatchingCommandPrintsNothingAfterTheRenewal) {
  auto p = StartRunPathPlatform();
  ASSERT_TRUE(p);
  // Arguments that name no command: none, wrong case, an unrelated word, a trailing dash, and an
  // empty string.
  const std::vector<std::vector<std::string>> arg_lists = {{},      {"Instances"},  {"list"},
                                                           {"new"}, {"instances-"}, {""}};
  for (const auto& args : arg_lists) {
    SCOPED_TRACE(args.empty() ? "(none)" : "'" + args[0] + "'");
    // The journal is cleared for each run, so the single entry counted below belongs to this run.
    p->emu().ClearJournal();
    // Read again on each pass, because every run rotates the stored refresh token.
    const std::string old_refresh = ReadHostConfig(*p)["IAMRefreshToken"];
    RunResult r = p->Run(args);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    auto journal = p->emu().Journal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].path, "/identity/token");
    EXPECT_EQ(ReadHostConfig(*p)["IAMRefreshToken"], Identity(*p, "latest_refresh_token"));
    EXPECT_NE(ReadHostConfig(*p)["IAMRefreshToken"], old_refresh);
  }
}

// Without a renewed token no command runs, not even one that needs no
// service; the host configuration is not touched.
TEST(RunPath, FailedRenewalRunsNoCommand) {
  struct Case {
    const char* name;
    const char* refresh_token;  // nullptr: keep the valid one
    bool endpoint;              // whether any identity endpoint is known
    // The text that follows "Getting IAM token failed with: " in the FAILED block.
    std::string cause;
    // Zero for the no-endpoint case, where no exchange can be tried at all.
    size_t identity_requests;
  };
  const std::vector<Case> cases = {
      {"expired", "QmVlbkFsbFVzZWRVcFRva2Vu", true,
       "The refresh token has expired or has already been used. Log in again.", 1},
      {"empty", "", true, "Invalid token: The refresh token is missing or malformed.", 1},
      {"no endpoint", nullptr, false, "IAM endpoint is not set", 0},
  };
  // A command with an argument, another, and no arguments at all. Every one must fail the same way
  // before dispatch.
  const std::vector<std::vector<std::string>> arg_lists = {
      {"instances"}, {"registration-key-create", "e2e_user"}, {}};
  for (const Case& c : cases) {
    auto p = StartRunPathPlatform();
    ASSERT_TRUE(p);
    EditHostConfig(*p, [&](OrderedJson& config) {
      if (c.refresh_token != nullptr) config["IAMRefreshToken"] = c.refresh_token;
      if (!c.endpoint) config["IAMEndpoint"] = "";
    });
    const std::string before = ReadText(HostConfigPath(*p));
    std::map<std::string, std::string> env;
    // Environment sets IAM_ENDPOINT to the emulator by default, so it is overridden with "" here
    // to remove that second source as well.
    if (!c.endpoint) env["IAM_ENDPOINT"] = "";  // empty counts as unset
    for (const auto& args : arg_lists) {
      SCOPED_TRACE(std::string(c.name) + " / " + (args.empty() ? "(none)" : args[0]));
      p->emu().ClearJournal();
      RunResult r = p->Run(args, "", false, env);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, FailedBlock("FAILED", "Getting IAM token failed with: " + c.cause + " \n"));
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(p->emu().Journal().size(), c.identity_requests);
      EXPECT_TRUE(p->ServiceRequests().empty());
      EXPECT_EQ(ReadText(HostConfigPath(*p)), before);
      // The plugin leaves nothing in its working directory.
      EXPECT_TRUE(Entries(p->dir() + "/work").empty());
    }
  }
}

// The identity service's refusals reach the user with the cause mapped by
// error code.
TEST(RunPath, RenewalRefusalsNameTheirCause) {
  struct Case {
    int status;
    std::string content_type, body, cause;
  };
  // Going by the expected texts: a plain-text or code-less JSON body is quoted whole with its
  // status. ZPNIM0503E uses errorDetails. ZPNIM0408E shows errorMessage alone. ZPNIM0407E prefixes
  // "Invalid token: ". ZPNIM0400E reports the nested requirements code and error. A 200 with no
  // body fails too.
  const std::vector<Case> cases = {
      {500, "text/plain", "upstream exploded",
       "Error response from server. Status code: 500; message: upstream exploded"},
      {400, "application/json", R"({"errorCode": "", "errorMessage": "no code"})",
       R"(Error response from server. Status code: 400; message: {"errorCode": "", )"
       R"("errorMessage": "no code"})"},
      {503, "application/json",
       R"({"errorCode": "ZPNIM0503E", "errorMessage": "busy", "errorDetails": "try later"})",
       "Remote server error. Status code: 503, error code: ZPNIM0503E, message: try later"},
      {400, "application/json",
       R"({"errorCode": "ZPNIM0408E", "errorMessage": "Refresh token expired", "errorDetails": ""})",
       "Refresh token expired"},
      {400, "application/json", R"({"errorCode": "ZPNIM0407E", "errorMessage": "bad token"})",
       "Invalid token: bad token"},
      {400, "application/json",
       R"({"errorCode": "ZPNIM0400E", "errorMessage": "x", "requirements": {"code": "ZPNIM0513E",
          "error": "verify your e-mail address"}})",
       "External authentication failed. Error code: ZPNIM0513E, message: verify your e-mail "
       "address"},
      {200, "application/json", "", "empty response body"},
  };
  auto p = StartRunPathPlatform();
  ASSERT_TRUE(p);
  const std::string before = ReadText(HostConfigPath(*p));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cause);
    // Faults from the previous case are cleared, so only this case's answer is returned.
    p->emu().ClearFaults();
    p->emu().ClearJournal();
    emulator::Fault fault;
    fault.method = "POST";
    // A prefix match on the path, so the fault answers the token exchange however its path
    // continues.
    fault.path_prefix = "/identity/token";
    fault.status = c.status;
    fault.content_type = c.content_type;
    fault.body = c.body;
    p->emu().InjectFault(fault);
    RunResult r = p->Run({"instances"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, FailedBlock("FAILED", "Getting IAM token failed with: " + c.cause + " \n"));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(p->ServiceRequests().empty());
    // The host configuration is compared with the text captured before the first case, so no
    // refusal may write to it.
    EXPECT_EQ(ReadText(HostConfigPath(*p)), before);
  }
}

TEST(RunPath, UsageErrorsShowTheCauseAndTheStandInsHelp) {
  struct Case {
    std::vector<std::string> args;
    std::string cause;
  };
  const std::vector<Case> cases = {
      {{"instances", "--output", "xml"},
       "Invalid value `xml' for option `--output'. Allowed values are: json or JSON"},
      {{"instances", "extra"}, "Unsupported parameters [extra] \n"},
      {{"instances", "-h"}, "unknown flag `h'"},
  };
  auto p = StartRunPathPlatform();
  ASSERT_TRUE(p);
  // The help text is checked to start with the command's NAME section, so an empty help cannot
  // make the comparisons below pass trivially.
  const std::string help = StandInHelp(*p, "instances");
  ASSERT_EQ(help.rfind("NAME:\n   instances - Display all Kestrion Virtual Server instances", 0),
            0u)
      << help;
  const std::string trace_file = p->dir() + "/trace.log";

  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const std::string message = "Incorrect Usage of command: instances -> Cause: " + c.cause;

    RunResult r = p->Run(c.args);
    EXPECT_EQ(r.out, "");
    // The cause comes first, then a blank line, then the full help text.
    EXPECT_EQ(r.err, FailedBlock("FAILED", message + "\n\n" + help));
    EXPECT_EQ(r.status, 1);

    // Without the host CLI on the search path: the message alone, and the
    // reason in the trace.
    fs::remove(trace_file);
    // Overriding PATH drops BinDir from the search path that Environment builds. The plugin itself
    // still starts, because Spawn uses its full path.
    r = p->Run(c.args, "", false, {{"PATH", "/usr/bin:/bin"}, {"ARVCTL_TRACE", trace_file}});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, FailedBlock("FAILED", message));
    EXPECT_EQ(r.status, 1);
    const std::string trace = ReadText(trace_file);
    const std::string line = "\nError in obtaining help for command instances: ";
    const size_t at = trace.find(line);
    ASSERT_NE(at, std::string::npos) << trace;
    const size_t end = trace.find('\n', at + line.size());
    ASSERT_NE(end, std::string::npos);
    // At least two characters must follow the prefix before the newline, so a bare trailing space
    // does not count as a reason.
    EXPECT_GT(end, at + line.size() + 1) << "no reason given: " << trace;
    // The reason line ends with a space just before its newline.
    EXPECT_EQ(trace[end - 1], ' ') << trace;
  }
  // No usage error, with or without help, reaches a service.
  EXPECT_TRUE(p->ServiceRequests().empty());
}

// The token exchange never reaches the trace; service requests do, with the
// token hidden.
TEST(RunPath, TraceShowsServiceRequestsButNoToken) {
  for (const bool to_file : {false, true}) {
    SCOPED_TRACE(to_file ? "trace file" : "standard error");
    auto p = StartRunPathPlatform();
    ASSERT_TRUE(p);
    // The environment wins over the file's setting.
    EditHostConfig(*p, [](OrderedJson& config) { config["Trace"] = "false"; });
    const std::string old_refresh = ReadHostConfig(*p)["IAMRefreshToken"];
    // The emulator's fixture access token must stay out of the trace as well as the tokens of this
    // run.
    const std::string fixture_access = p->emu().access_token();
    const std::string trace_file = p->dir() + "/trace.log";
    RunResult r = p->Run({"instances"}, "", false,
                         {{"ARVCTL_TRACE", to_file ? trace_file : std::string("true")}});
    EXPECT_EQ(r.status, 0);
    const std::string trace = to_file ? ReadText(trace_file) : r.err;
    if (to_file) {
      EXPECT_EQ(r.err, "");
      // The trace file is private to its owner, as the host configuration is.
      EXPECT_EQ(FileMode(trace_file), 0600);
    }
    ASSERT_FALSE(p->ServiceRequests().empty());

    EXPECT_NE(trace.find("REQUEST:"), std::string::npos) << trace;
    EXPECT_NE(trace.find("GET /v2/resource_instances"), std::string::npos) << trace;
    EXPECT_NE(trace.find("Authorization: [PRIVATE DATA HIDDEN]"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("Authorization: Bearer"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("Basic "), std::string::npos) << trace;
    // Neither the exchange path nor its form field appears, so the token request is not traced at
    // all.
    EXPECT_EQ(trace.find("/identity/token"), std::string::npos) << trace;
    EXPECT_EQ(trace.find("refresh_token"), std::string::npos) << trace;
    for (const std::string& secret : {old_refresh, Identity(*p, "latest_refresh_token"),
                                      Identity(*p, "latest_access_token"), fixture_access}) {
      ASSERT_FALSE(secret.empty());
      EXPECT_EQ(trace.find(secret), std::string::npos) << "token in the trace";
      // Nor its signature part alone.
      EXPECT_EQ(trace.find(secret.substr(secret.rfind('.') + 1)), std::string::npos);
    }
  }
}

}  // namespace run_path_test
}  // namespace krest::e2e
