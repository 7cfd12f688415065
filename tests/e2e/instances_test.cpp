// `krest instances` against the platform emulator, byte for byte.
#include <gtest/gtest.h>

#include "tests/e2e/support/plugin_run.h"
#include "tests/e2e/support/sample_instances.h"

namespace krest::e2e {
namespace instances_test {

// The progress text printed first in table mode. It is still printed when the listing then fails,
// as ListingFailure shows.
const std::string kGetting = "\nGetting instances ... \n\n";
const std::string kNoInstancesListed =
    "You don't have any Kestrion Virtual Server instances yet.\n";

// Builds the emulator fixture from the given instance objects. page_size caps the instances per
// listing page. On failure it records a non-fatal failure and returns nullptr, so every caller
// must ASSERT_TRUE the result.
std::unique_ptr<Platform> StartWithInstances(const std::vector<nlohmann::json>& instances,
                                             int page_size = 100) {
  PlatformOptions options;
  options.emulator.fixture_json = FixtureWithInstances(nlohmann::json(instances));
  options.emulator.page_size = page_size;
  auto platform = Platform::Start(options);
  EXPECT_TRUE(platform.ok()) << platform.error().message();
  return platform.ok() ? std::move(platform.value()) : nullptr;
}

TEST(InstancesCommand, Table) {
  auto p = StartWithInstances({WebInstance(), VaultInstance()});
  ASSERT_TRUE(p);
  RunResult r = p->Run({"instances"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, kGetting + Heading() + WebRows() + VaultRows());
}

// tags_error and tags_status make the tags request fail for web. The row then shows empty cloud
// tags, so the expected tagged line is replaced by an empty one before the comparison.
TEST(InstancesCommand, TableWithColoursAndATagsFailure) {
  nlohmann::json web = WebInstance();
  web["tags_error"] = "tagging is down";
  web["tags_status"] = 503;
  auto p = StartWithInstances({web});
  ASSERT_TRUE(p);
  RunResult r = p->Run({"instances"}, "", /*colors=*/true);
  EXPECT_EQ(r.err, "");
  std::string rows = WebRowsColored();
  const std::string tagged = ColorLine("Cloud tags", "env:prod, team:web");
  rows.replace(rows.find(tagged), tagged.size(), ColorLine("Cloud tags", ""));
  // The warning is wrapped twice, and comes before the table.
  EXPECT_EQ(r.out, kGetting +
                       "\x1b[35;1m\x1b[35;1mLoading instance tags failed with: tagging is "
                       "down\n\x1b[0m\x1b[0m\n" +
                       ColorHeading() + rows);
}

// With details refused (403), every field that comes from details reads "not available". Name,
// CRN, location, tags, state and last operation still come from the listing and the tags.
TEST(InstancesCommand, DetailsFailuresShowNotAvailable) {
  nlohmann::json web = WebInstance();
  web["details_message"] = "FreePlanExpired";
  web["details_status"] = 403;
  auto p = StartWithInstances({web});
  ASSERT_TRUE(p);
  RunResult r = p->Run({"instances"});
  EXPECT_EQ(r.err, "");
  std::string expected = kGetting + Heading() + Line("Name", "web") + Line("CRN", kWebCrn) +
                         Line("Location", "eu-de-1") + Line("Cloud tags", "env:prod, team:web") +
                         Line("Cloud state", "active");
  for (const char* label : {"Server status", "Plan", "Public IP address", "Internal IP address",
                            "Boot disk", "Data disk", "Memory", "Processors", "Image type",
                            "Image OS", "Image name", "Public key fingerprint"}) {
    expected += Line(label, "not available");
  }
  expected += Line("Last operation", "create succeeded") +
              Line("Last image update", "not available") + Line("Created", "not available") +
              Line("", "") + Line("", "");
  EXPECT_EQ(r.out, expected);
}

TEST(InstancesCommand, Json) {
  nlohmann::json broken = PlainInstance("broken", "0000-broken");
  broken["details_message"] = "InternalServerError";
  broken["details_status"] = 500;
  broken["tags"] = {"a<b"};
  auto p = StartWithInstances({WebInstance(), broken, VaultInstance()});
  ASSERT_TRUE(p);
  const std::string unavailable = R"({
    "name": "broken",
    "crn": ")" + PlainCrn("0000-broken") +
                                  R"(",
    "region_id": "eu-de-1",
    "tags": [
      "a\u003cb"
    ],
    "state": "active",
    "status": "not available",
    "resource_plan_title": "not available",
    "resource_plan_id": "3b13a9a0-d9cc-46c7-a202-5b7075254915",
    "public_ip": "not available",
    "internal_ip": "not available",
    "outbound_only": false,
    "storage": null,
    "bootDisk": null,
    "dataDisk": null,
    "memory": null,
    "vcpu": null,
    "image_type": "not available",
    "image_os": "not available",
    "image_name": "not available",
    "public_key_fingerprint": "not available",
    "environment": null,
    "last_operation": "not available",
    "updated": "not available",
    "created": "not available"
  })";
  const std::string expected =
      "[\n  " + WebJson(2) + ",\n  " + unavailable + ",\n  " + VaultJson(2) + "\n]";
  for (const char* value : {"json", "JSON"}) {
    SCOPED_TRACE(value);
    RunResult r = p->Run({"instances", "--output", value});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // No progress message; the document ends without a line end.
    EXPECT_EQ(r.out, expected);
  }
}

// In JSON mode the tags warning is plain text followed by a blank line, and the failed tags become
// an empty array.
TEST(InstancesCommand, JsonWithATagsFailureWarnsFirst) {
  nlohmann::json web = WebInstance();
  web["tags_error"] = "tagging is down";
  auto p = StartWithInstances({web});
  ASSERT_TRUE(p);
  RunResult r = p->Run({"instances", "--output=json"});
  std::string json = WebJson(2);
  const std::string tags = "\"tags\": [\n      \"env:prod\",\n      \"team:web\"\n    ]";
  json.replace(json.find(tags), tags.size(), "\"tags\": []");
  EXPECT_EQ(r.out, "Loading instance tags failed with: tagging is down\n\n[\n  " + json + "\n]");
}

// With one instance per page, three listing requests are needed and their order is kept. The first
// query has no page marker; each later one must differ from the one before.
TEST(InstancesCommand, PagesAreAllRead) {
  auto p = StartWithInstances(
      {PlainInstance("one", "1111"), PlainInstance("two", "2222"), PlainInstance("three", "3333")},
      /*page_size=*/1);
  ASSERT_TRUE(p);
  RunResult r = p->Run({"instances", "--output", "json"});
  ASSERT_EQ(r.err, "");
  auto names = nlohmann::json::parse(r.out);
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[0]["name"], "one");
  EXPECT_EQ(names[1]["name"], "two");
  EXPECT_EQ(names[2]["name"], "three");

  std::vector<std::string> listings;
  for (const auto& request : p->ServiceRequests()) {
    if (request.path == "/v2/resource_instances") listings.push_back(request.query);
  }
  ASSERT_EQ(listings.size(), 3u);
  EXPECT_EQ(listings[0], "resource_id=3b8e6d20-47c1-4f5a-9d2e-81a7c0f45b69&type=service_instance");
  EXPECT_NE(listings[1], listings[0]);
  EXPECT_NE(listings[2], listings[1]);
}

// The journal is cleared per mode, so the count of 5 is one listing page plus details and tags for
// each of the two instances. Every request must carry the identical non-empty bearer token. The
// request order is checked only when one request runs at a time.
TEST(InstancesCommand, EveryRequestCarriesTheToken) {
  auto p = StartWithInstances({WebInstance(), VaultInstance()});
  ASSERT_TRUE(p);
  for (const char* mode : {"1", ""}) {
    SCOPED_TRACE(std::string("KREST_MAX_PARALLEL=") + mode);
    p->emu().ClearJournal();
    RunResult r = p->Run({"instances"}, "", false, {{"KREST_MAX_PARALLEL", mode}});
    ASSERT_EQ(r.err, "");
    auto requests = p->ServiceRequests();
    // One listing page, then details and tags of each instance.
    ASSERT_EQ(requests.size(), 5u);
    const std::string token = HeaderOf(requests[0], "Authorization");
    EXPECT_EQ(token.rfind("Bearer ", 0), 0u) << token;
    EXPECT_GT(token.size(), 7u);
    for (const auto& request : requests) {
      EXPECT_EQ(request.method, "GET");
      EXPECT_EQ(HeaderOf(request, "Authorization"), token) << request.path;
    }
    // One at a time, details come before tags; in flight at once, in any order.
    if (std::string(mode) == "1") {
      EXPECT_EQ(requests[1].path, "/api/v2/dashboard");
      EXPECT_EQ(requests[2].path, "/v3/tags");
    }
  }
}

TEST(InstancesCommand, DefaultFixture) {
  auto platform = Platform::Start();
  ASSERT_TRUE(platform.ok()) << platform.error().message();
  // The trace goes to stderr, so stdout holds only the JSON parsed below.
  RunResult r =
      (*platform)->Run({"instances", "--output", "json"}, "", false, {{"ARVCTL_TRACE", "true"}});
  auto listed = nlohmann::json::parse(r.out);
  std::vector<std::string> names, statuses;
  for (const auto& entry : listed) {
    names.push_back(entry["name"]);
    statuses.push_back(entry["status"]);
  }
  // Only instances of the service; the backend refuses details for two of them.
  EXPECT_EQ(names, (std::vector<std::string>{"web-frontend", "build-runner", "sandbox",
                                             "payments-vault", "legacy-trial", "analytics-batch"}));
  EXPECT_EQ(statuses, (std::vector<std::string>{"running", "running", "running", "running",
                                                "not available", "not available"}));
  EXPECT_EQ(listed[1]["image_type"], "self-provided");
  EXPECT_EQ(listed[0]["image_type"], "arvenna-provided");
  EXPECT_NE(r.err.find(">> GetInstances: [instances --output json]\n"), std::string::npos);
  EXPECT_NE(r.err.find("Getting virtual server details failed with: FreePlanExpired\n"),
            std::string::npos);
  EXPECT_NE(r.err.find("Print as JSON\n"), std::string::npos);
  EXPECT_NE(r.err.find("<< GetInstances\n"), std::string::npos);
}

TEST(InstancesCommand, EmptyAccount) {
  auto p = StartWithInstances({});
  ASSERT_TRUE(p);
  RunResult table = p->Run({"instances"});
  // An empty account prints the message and then an empty heading; JSON mode prints the message
  // followed directly by "[]".
  EXPECT_EQ(table.out, kGetting + kNoInstancesListed + Heading(0));
  RunResult json = p->Run({"instances", "--output", "json"});
  EXPECT_EQ(json.out, kNoInstancesListed + "[]");
  EXPECT_EQ(table.err + json.err, "");
}

TEST(InstancesCommand, ListingFailure) {
  auto p = StartWithInstances({WebInstance()});
  ASSERT_TRUE(p);
  // A 500 answer on the listing request. Stdout keeps only the progress text, and the status must
  // be 1.
  p->emu().InjectFault({"GET", "/v2/resource_instances", 500, "boom"});
  RunResult r = p->Run({"instances"});
  EXPECT_EQ(r.out, kGetting);
  // The lookup's message already starts with the same words.
  EXPECT_EQ(r.err,
            "FAILED\nGetting instances failed with: Getting instances failed with: Error response "
            "from server. Status code: 500; message: boom \n \n\n\n");
  // A printed failure is not a success.
  EXPECT_EQ(r.status, 1);
}

TEST(InstancesCommand, UsageErrors) {
  auto p = StartWithInstances({WebInstance()});
  ASSERT_TRUE(p);
  struct Case {
    std::vector<std::string> args;
    std::string cause;
  };
  // Each case must fail with an empty stdout and the usage prefix followed by its cause. Only the
  // prefix is matched, so help text after it is allowed.
  for (const Case& c : std::vector<Case>{
           {{"instances", "--output", "xml"},
            "Invalid value `xml' for option `--output'. Allowed values are: json or JSON"},
           {{"instances", "extra"}, "Unsupported parameters [extra] \n"},
           {{"instances", "-h"}, "unknown flag `h'"},
           {{"instances", "--output"}, "expected argument for flag `--output'"},
       }) {
    SCOPED_TRACE(c.args.back());
    RunResult r = p->Run(c.args);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("FAILED\nIncorrect Usage of command: instances -> Cause: " + c.cause, 0),
              0u)
        << r.err;
  }
  // Wrong usage is reported before anything is requested.
  EXPECT_TRUE(p->ServiceRequests().empty());
}

}  // namespace instances_test
}  // namespace krest::e2e
