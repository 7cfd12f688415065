// `krest instance-create` against the platform emulator: the request bodies
// byte for byte, the plan and location prompts answered on standard input,
// and the failures, which must not send the creation request.
#include <gtest/gtest.h>

#include "tests/e2e/support/plugin_run.h"
#include "tests/e2e/support/run_path_support.h"
#include "tools/emulator/default_fixture.h"

namespace krest::e2e {
namespace instance_create_test {

// These are the fixture IDs the expected bodies name. The default group is sent when -g is absent
// and the development group for "-g development". The plan IDs are those of starter-k and
// standard-k.
const std::string kDefaultGroup = "30e422d970104a5fa18cee00e9f88a66";
const std::string kDevGroup = "9f70027183db4128b57020a7bb9dc6ca";
const std::string kStarter = "5f2c9d71-08ab-4c3e-9a62-d47e1b0c8f93";
const std::string kStandard = "3b13a9a0-d9cc-46c7-a202-5b7075254915";
const std::string kCatalogPath = "/api/v1/3b8e6d20-47c1-4f5a-9d2e-81a7c0f45b69";
// The prompts as the command prints them, compared byte for byte. The location list is the one
// offered for starter-k.
const std::string kPlanList =
    "Select a plan:\n1. starter-k\n2. standard-k\n3. dedicated-k\nEnter a number (1)> ";
const std::string kStarterLocations =
    "Select a location:\n1. eu-de-1 (Frankfurt 1)\n2. eu-gb-1 (London 1)\n"
    "3. us-east-1 (Washington DC 1)\n4. jp-tok-1 (Tokyo 1)\nEnter a number ()> ";

// Loads the default fixture and removes every instance, so CreatedCrn sees only the one the run
// creates. It also sets the status the emulator gives the creation request. On a start failure it
// records a non-fatal failure and returns nullptr, which callers stop on with ASSERT_TRUE.
std::unique_ptr<Platform> StartWith(int create_status = 202) {
  nlohmann::json fixture = nlohmann::json::parse(emulator::DefaultFixtureJson());
  fixture["instances"] = nlohmann::json::array();
  fixture["options"]["create_status"] = create_status;
  PlatformOptions options;
  options.emulator.fixture_json = fixture.dump();
  auto platform = Platform::Start(options);
  EXPECT_TRUE(platform.ok()) << platform.error().message();
  return platform.ok() ? std::move(platform.value()) : nullptr;
}

// The CRN of the only instance the emulator holds.
std::string CreatedCrn(const Platform& p) {
  // emu() needs a non-const Platform; the state is only read here.
  auto instances = const_cast<Platform&>(p).emu().State()["instances"];
  // Returns an empty string unless exactly one instance exists, so a run that created none or
  // several fails the comparison.
  return instances.size() == 1 ? instances[0]["crn"].get<std::string>() : "";
}

// Builds the output for an accepted (202) creation. A 200 answer prints "was created" instead, as
// SelfProvidedImage expects.
std::string Accepted(const std::string& crn) {
  return "OK\nProvisioning request for service instance '" + crn +
         "' was accepted.\n To check the provisioning status run: \n arvctl krest instance " + crn +
         "\n";
}

// Builds the expected POST body as text, so key order and escaping are checked byte for byte. tags
// goes in raw, as a JSON array or null, and params holds the members of parameters without braces.
std::string Body(const std::string& name, const std::string& target, const std::string& group,
                 const std::string& plan, const std::string& tags, const std::string& params) {
  return R"({"name":")" + name + R"(","target":")" + target + R"(","resource_group":")" + group +
         R"(","resource_plan_id":")" + plan + R"(","tags":)" + tags + R"(,"parameters":{)" +
         params + "}}";
}

// Method and path of each request to the services, in order.
std::vector<std::string> Calls(const Platform& p) {
  std::vector<std::string> calls;
  for (const auto& r : p.ServiceRequests()) calls.push_back(r.method + " " + r.path);
  return calls;
}

const std::vector<std::string> kAllCalls = {"GET /v2/resource_groups", "GET " + kCatalogPath,
                                            "POST /v2/resource_instances"};

// Returns the first POST's body, or an empty string when none was sent.
std::string PostedBody(const Platform& p) {
  for (const auto& r : p.ServiceRequests()) {
    if (r.method == "POST") return r.body;
  }
  return "";
}

TEST(InstanceCreateCommand, PlatformImage) {
  auto p = StartWith();
  ASSERT_TRUE(p);
  const std::string key = p->dir() + "/id.pub";
  // The key file has a leading line break and blank and a trailing newline; none of these may
  // reach the body.
  ASSERT_TRUE(WriteText(key, "\n ssh-ed25519 AAAAC3Nz+/k= me@host\n"));
  // The display name in other letter case; settings without a self-provided
  // image are ignored.
  RunResult r =
      p->Run({"instance-create", "web", "STARTER", "eu-gb-1", "--ssh-path", key, "-t", "env:prod",
              "--tag", "team:<web>", "-g", "development", "-e", "A=1", "--outbound-only"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, Accepted(CreatedCrn(*p)));
  EXPECT_EQ(Calls(*p), kAllCalls);
  EXPECT_EQ(PostedBody(*p),
            Body("web", "eu-gb-1", kDevGroup, kStarter, R"(["env:prod","team:\u003cweb\u003e"])",
                 R"("sshPublicKey":"ssh-ed25519 AAAAC3Nz+/k= me@host","isCLIRequest":true,)"
                 R"("environment":null,"outboundOnly":true)"));
  const auto requests = p->ServiceRequests();
  // The groups request is limited to the account, and the catalog request asks for depth 1.
  EXPECT_EQ(requests[0].query, "account_id=6163378c06af1a7b2945a4157604728c");
  EXPECT_EQ(requests[1].query, "depth=1");
  // Every service request, not only the POST, carries a bearer token.
  for (const auto& request : requests) {
    EXPECT_EQ(HeaderOf(request, "Authorization").rfind("Bearer ", 0), 0u) << request.path;
  }
}

TEST(InstanceCreateCommand, SelfProvidedImage) {
  // A creation status of 200 instead of 202 changes the success message.
  auto p = StartWith(200);
  ASSERT_TRUE(p);
  const std::string definition = p->dir() + "/registration.json.asc";
  ASSERT_TRUE(WriteText(
      definition, "-----BEGIN PGP MESSAGE-----\r\n\r\nhQIMA+/x=\r\n-----END PGP MESSAGE-----\r\n"));
  // The SSH key given as well is not sent; the default resource group.
  RunResult r =
      p->Run({"instance-create", "vault", kStandard, "us-south-1", "--rd-path", definition, "-i",
              "2.1", "--ssh", "ssh-rsa AAAA", "-e", "TOKEN=a=b", "-e", "MODE=x", "-e", "TOKEN=c"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "OK\nService instance '" + CreatedCrn(*p) + "' was created.\n");
  EXPECT_EQ(Calls(*p), kAllCalls);
  // The definition's CRLF endings become "\n" and its final line break is dropped. --ssh is not
  // sent, and of the two TOKEN settings the last one is kept.
  EXPECT_EQ(PostedBody(*p),
            Body("vault", "us-south-1", kDefaultGroup, kStandard, "null",
                 R"("imageTag":"2.1","registrationDefinition":"-----BEGIN PGP MESSAGE-----\n\n)"
                 R"(hQIMA+/x=\n-----END PGP MESSAGE-----","isCLIRequest":true,)"
                 R"("environment":{"MODE":"x","TOKEN":"c"},"outboundOnly":false)"));
}

TEST(InstanceCreateCommand, PlanAndLocationPrompts) {
  struct Case {
    const char* what;
    std::vector<std::string> plan_and_location;
    std::string input;
    std::string out;  // before the OK lines
    std::string plan;
    std::string target;
  };
  const std::vector<Case> cases = {
      {"unknown plan: an empty answer takes the first plan",
       {"nope", "eu-de-1"},
       "\n",
       "\nNo plan found with the given name or ID: nope\n" + kPlanList + "\n",
       kStarter,
       "eu-de-1"},
      {"a plan without locations is neither matched nor offered; a wrong answer asks again",
       {"enterprise-k", "au-syd-1"},
       "4\n2\n",
       "\nNo plan found with the given name or ID: enterprise-k\n" + kPlanList + "4\n" +
           "Please enter a number between 1 to 3.\n" + kPlanList + "2\n",
       kStandard,
       "au-syd-1"},
      {"part of a location ID: the plan's locations, an empty answer keeps the first",
       {"starter-k", "eu-d"},
       "\n",
       "\nThe location 'eu-d' does not exist or is not supported for the selected plan.\n" +
           kStarterLocations + "\n",
       kStarter,
       "eu-de-1"},
      {"a location of another plan: the chosen ID alone is sent",
       {kStarter, "au-syd-1"},
       "4\n",
       "\nThe location 'au-syd-1' does not exist or is not supported for the selected plan.\n" +
           kStarterLocations + "4\n",
       kStarter,
       "jp-tok-1"},
  };
  // Each case starts a fresh platform. In the second case "4" is out of range for the three plans
  // offered, so the list is shown again and "2" picks standard-k. au-syd-1 is then accepted for
  // that plan without a location prompt.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto p = StartWith();
    ASSERT_TRUE(p);
    RunResult r = p->Run({"instance-create", "vs", c.plan_and_location[0], c.plan_and_location[1],
                          "--ssh", "ssh-rsa AAAA"},
                         c.input);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, c.out + Accepted(CreatedCrn(*p)));
    // The plan and location sent are the ones chosen at the prompts, not the ones the arguments
    // named.
    EXPECT_EQ(PostedBody(*p), Body("vs", c.target, kDefaultGroup, c.plan, "null",
                                   R"("sshPublicKey":"ssh-rsa AAAA","isCLIRequest":true,)"
                                   R"("environment":null,"outboundOnly":false)"));
  }

  // The input ends before an answer: nothing is created.
  auto p = StartWith();
  ASSERT_TRUE(p);
  // With no input at all the plan prompt reads EOF, the run fails, and only the two GETs have been
  // sent.
  RunResult r = p->Run({"instance-create", "vs", "nope", "eu-de-1"});
  EXPECT_EQ(r.out, "\nNo plan found with the given name or ID: nope\n" + kPlanList + "\n");
  EXPECT_EQ(r.err, FailedBlock("FAILED", "Could not read from input: EOF"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(Calls(*p),
            (std::vector<std::string>{"GET /v2/resource_groups", "GET " + kCatalogPath}));
}

TEST(InstanceCreateCommand, ResourceGroupCatalogAndCreationFailures) {
  // These are the calls after which each failure stops: groups only, groups and catalog, or all
  // three when the POST itself is refused.
  const std::vector<std::string> groups_only = {"GET /v2/resource_groups"};
  const std::vector<std::string> before_post = {"GET /v2/resource_groups", "GET " + kCatalogPath};
  struct Case {
    const char* what;
    std::vector<emulator::Fault> faults;
    std::vector<std::string> extra_args;
    std::string message;
    std::vector<std::string> calls;
  };
  // A well-formed error record reports only the status. A body that is no record gives the REST
  // error with that body. A record whose error_code is a number is read only in part, and its
  // description wins over its message. 201 fails like any status other than 200 and 202.
  const std::vector<Case> cases = {
      {"resource groups refused",
       {{"GET", "/v2/resource_groups", 500, "database down", "text/plain"}},
       {},
       "Retrieving the default resource group for provisioning failed with: Error response from "
       "server. Status code: 500; message: database down \n",
       groups_only},
      {"no default group",
       {{"GET", "/v2/resource_groups", 200, R"({"resources":[{"id":"x","name":"other"}]})"}},
       {},
       "Failed to determine default resource group",
       groups_only},
      {"-g names no group (names compare exactly)",
       {},
       {"-g", "Development"},
       "Failed to determine default resource group",
       groups_only},
      {"catalog refused",
       {{"GET", kCatalogPath, 503, "maintenance", "text/plain"}},
       {},
       "Querying the Arvenna Cloud Global Catalog for provisioning failed with: Error response "
       "from server. Status code: 503; message: maintenance \n",
       before_post},
      {"creation refused with an error record: the status code",
       {{"POST", "/v2/resource_instances", 400,
         R"({"message":"bad","error_code":"RC-1","details":{"description":"why"}})"}},
       {},
       "Provisioning of service instance failed with HTTP response: 400 \n",
       kAllCalls},
      {"creation refused with an answer that is no error record: the REST error",
       {{"POST", "/v2/resource_instances", 500, "<html>oops</html>", "text/html"}},
       {},
       "Provisioning of service instance failed with: Error response from server. Status code: "
       "500; message: \u003chtml\u003eoops\u003c/html\u003e\n",
       kAllCalls},
      {"a record read only in part: its description before its message",
       {{"POST", "/v2/resource_instances", 403,
         R"({"message":"Quota","error_code":7,"details":{"description":"Quota exceeded"}})"}},
       {},
       "Provisioning of service instance failed with: Quota exceeded\n",
       kAllCalls},
      {"an answer status other than 200 and 202",
       {{"POST", "/v2/resource_instances", 201, R"({"crn":"crn:x"})"}},
       {},
       "Provisioning of service instance failed with HTTP response: 201 \n",
       kAllCalls},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto p = StartWith();
    ASSERT_TRUE(p);
    // The arguments name starter-k and eu-de-1, which need no prompt, so the faults alone decide
    // how each run ends.
    for (const auto& fault : c.faults) p->emu().InjectFault(fault);
    std::vector<std::string> args = {"instance-create", "vs", "starter-k", "eu-de-1"};
    args.insert(args.end(), c.extra_args.begin(), c.extra_args.end());
    RunResult r = p->Run(args);
    // A failure leaves standard output empty: nothing is printed before the FAILED block.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, FailedBlock("FAILED", c.message));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Calls(*p), c.calls);
  }
}

TEST(InstanceCreateCommand, InvalidInputsSendNoCreationRequest) {
  auto p = StartWith();
  ASSERT_TRUE(p);
  const std::string dir = p->dir();
  ASSERT_TRUE(WriteText(dir + "/quoted.asc", "-----BEGIN-----\nsay \"hi\"\n-----END-----\n"));
  const std::string usage = "Incorrect Usage of command: instance-create -> Cause: ";
  const std::string byoi =
      "Both BYOI parameters --rd-path parameter, also -i parameter needs to be specified. Only one "
      "specified will cause failure. See command help";
  struct Case {
    std::vector<std::string> args;
    std::string message;  // the start of the failure report
    // Only the last case sets this; its failure comes after the groups and catalog queries.
    bool asks_platform = false;
  };
  // With too few positional arguments the missing-argument report wins, even when an unknown flag
  // is also given; with all three present, the flag is reported. --rd without -i and -i without
  // --rd-path both break the rule that the two BYOI flags come together. The environment message
  // lists every -e value, the valid ones too.
  const std::vector<Case> cases = {
      {{"instance-create", "vs"},
       usage + "At least on required argument is missing. \nFound:\n1. NAME: vs\n2. PLAN: \n3. "
               "LOCATION: \n"},
      {{"instance-create", "vs", "starter-k", "--bogus"},
       usage + "At least on required argument is missing. \nFound:\n1. NAME: vs\n2. PLAN: "
               "starter-k\n3. LOCATION: \n"},
      {{"instance-create", "vs", "starter-k", "eu-de-1", "--bogus"},
       usage + "unknown flag `bogus'"},
      {{"instance-create", "vs", "starter-k", "eu-de-1", "more"},
       usage + "Unsupported parameters [more] \n"},
      {{"instance-create", "vs", "starter-k", "eu-de-1", "--rd", "x"}, byoi},
      {{"instance-create", "vs", "starter-k", "eu-de-1", "--ssh", "k", "-i", "1.0"}, byoi},
      {{"instance-create", "vs", "starter-k", "eu-de-1", "--ssh-path", dir + "/none.pub"},
       "File does not exist: " + dir + "/none.pub \n"},
      {{"instance-create", "vs", "starter-k", "eu-de-1", "--rd-path", dir, "-i", "1"},
       "Reading parameter from " + dir + " failed with: "},
      {{"instance-create", "vs", "starter-k", "eu-de-1", "--rd", "x", "-i", "1", "-e", "A=1", "-e",
        "B-C=2"},
       "An environment variable name must be valid ASCII and may contain lowercase and uppercase "
       "letters, digits, and underscores, and may contain a maximum of 64 characters: [A=1 B-C=2] "
       "\n"},
      // Settled inputs first, then the body that would not be JSON.
      {{"instance-create", "vs", "starter-k", "eu-de-1", "--rd-path", dir + "/quoted.asc", "-i",
        "1"},
       "Provisioning of service instance failed with: ",
       true},
  };
  // One platform serves every case, and the journal is cleared before each run, so Calls shows
  // only that run's requests.
  for (const Case& c : cases) {
    // The last argument names the case in failure output.
    SCOPED_TRACE(c.args.back());
    p->emu().ClearJournal();
    RunResult r = p->Run(c.args, "", false, {{"PATH", "/usr/bin:/bin"}});
    EXPECT_EQ(r.out, "");
    // Only the start of the report is compared, because some reports go on with text from the
    // system, such as the read error for a directory.
    EXPECT_EQ(r.err.rfind("FAILED\n" + c.message, 0), 0u) << r.err;
    EXPECT_EQ(r.status, 1);
    const std::vector<std::string> want =
        c.asks_platform ? std::vector<std::string>{"GET /v2/resource_groups", "GET " + kCatalogPath}
                        : std::vector<std::string>{};
    EXPECT_EQ(Calls(*p), want);
  }
  // After all cases the emulator still holds no instance, so no case created one.
  EXPECT_TRUE(p->emu().State()["instances"].empty());
}

TEST(InstanceCreateCommand, Trace) {
  auto p = StartWith();
  ASSERT_TRUE(p);
  // ARVCTL_TRACE=true sends the trace to standard error, which is what is searched below.
  RunResult r = p->Run({"instance-create", "vs", "STARTER", "eu-de-1", "--ssh", "ssh-rsa K"}, "",
                       false, {{"ARVCTL_TRACE", "true"}});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string rc = p->emu().base_url();
  // at moves past each match, so the lines must appear in this order, though other text may come
  // between them.
  std::size_t at = 0;
  // Entries without a final "\n" are line prefixes whose rest is not fixed.
  for (const std::string& line : std::vector<std::string>{
           ">> CreateInstance: [instance-create vs STARTER eu-de-1 --ssh ssh-rsa K]\n",
           "Cmd: instance-create\n",
           "Cloud Tags: []\n",
           "ResourceGroup: \n",
           ">> handleUserInputs: {instance-create vs STARTER eu-de-1 ssh-rsa K",
           "<< getParamFromCmdlineOrFile: ssh-rsa K\n",
           ">> DetermineResourceGroup\n",
           "<< DetermineResourceGroup: " + kDefaultGroup + "\n",
           ">> GetPlanIDAndLocation: {planValue: STARTER, locationValue: eu-de-1}\n",
           ">> getKrestCatalog\n",
           "<< getKrestCatalog: [{starter-k " + kStarter,
           "<< GetPlanIDAndLocation: {planID: " + kStarter + ", location: eu-de-1, err: <nil>}\n",
           "<< handleUserInputs: {params: {ssh-rsa K  ",
           ", resGroupID: " + kDefaultGroup + ", location: eu-de-1, planID: " + kStarter +
               ", err: <nil>}\n",
           "CreateInstance: res_crtl_url=" + rc + "/v2/resource_instances\n",
           "<< CreateInstance\n",
       }) {
    const std::size_t found = r.err.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing after offset " << at << ": " << line << "\n"
                                        << r.err;
    at = found + line.size();
  }
}

}  // namespace instance_create_test
}  // namespace krest::e2e
