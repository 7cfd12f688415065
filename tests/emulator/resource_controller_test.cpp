// The resource controller: paging, create, update, delete and resource groups,
// checked through real HTTPS requests and the emulator's state.
#include <algorithm>

#include "emulator_fixture.h"

namespace emulator_test {
namespace {

// A plan the create route accepts for the default target location.
constexpr char kStandardPlan[] = "3b13a9a0-d9cc-46c7-a202-5b7075254915";
// A plan expected to be refused for having no locations.
constexpr char kEnterprisePlan[] = "cf1996f0-d541-4f6c-a125-052ebbef9ef1";
// A resource group of the fixture's account, used so that create bodies pass the group check.
constexpr char kDefaultGroup[] = "30e422d970104a5fa18cee00e9f88a66";

// Builds one fixture instance whose CRN is made from the account and guid, in region eu-de-1;
// resource_id defaults to the catalog id that kListPath filters on.
nlohmann::json Instance(const std::string& name, const std::string& guid,
                        const std::string& resource_id = kCatalogId) {
  return {
      {"crn", "crn:v1:arvenna:public:krest:eu-de-1:a/" + std::string(kAccount) + ":" + guid + "::"},
      {"name", name},
      {"region_id", "eu-de-1"},
      {"resource_id", resource_id},
      {"resource_plan_id", kStandardPlan}};
}

// Five instances of the service with one of another service between them.
nlohmann::json PagingFixture() {
  // The bucket's different resource_id makes it the one record that filtering must skip.
  nlohmann::json f = DefaultFixture();
  f["instances"] =
      nlohmann::json::array({Instance("vs-1", "00000000-0000-4000-8000-000000000001"),
                             Instance("vs-2", "00000000-0000-4000-8000-000000000002"),
                             Instance("bucket", "00000000-0000-4000-8000-00000000000b",
                                      "bd6e44ce-2c09-42e1-92c2-38504f139049"),
                             Instance("vs-3", "00000000-0000-4000-8000-000000000003"),
                             Instance("vs-4", "00000000-0000-4000-8000-000000000004"),
                             Instance("vs-5", "00000000-0000-4000-8000-000000000005")});
  return f;
}

// A valid create body unless a test overrides a member; tests read the two tags and the eu-de-2
// target back from the created instance.
nlohmann::json CreateBody(const std::string& name, const nlohmann::json& parameters) {
  return {{"name", name},
          {"target", "eu-de-2"},
          {"resource_group", kDefaultGroup},
          {"resource_plan_id", kStandardPlan},
          {"tags", {"env:test", "owner:qa"}},
          {"parameters", parameters}};
}

class ResourceControllerTest : public EmulatorTest {
 protected:
  // Names from the single page kListPath returns; it does not follow next_url.
  std::vector<std::string> Names() {
    Reply r = Get(kListPath);
    EXPECT_EQ(r.status, 200) << r.body;
    std::vector<std::string> names;
    const nlohmann::json body = r.Json();
    for (const auto& i : body["resources"]) names.push_back(i["name"]);
    return names;
  }
};

TEST_F(ResourceControllerTest, ListingPagesFollowNextUrlAndSkipOtherServices) {
  RestartWithFixture(PagingFixture(), 2);
  std::vector<std::string> names;
  std::vector<long> rows;
  std::string path = kListPath;
  // At most ten pages, so a next_url chain that never ends fails the test instead of looping
  // forever.
  for (int page = 0; page < 10 && !path.empty(); ++page) {
    Reply r = Get(path);
    ASSERT_EQ(r.status, 200) << r.body;
    nlohmann::json body = r.Json();
    rows.push_back(body["rows_count"]);
    for (const auto& i : body["resources"]) names.push_back(i["name"]);
    if (body["next_url"].is_null()) {
      path.clear();
    } else {
      path = body["next_url"];
      // Relative to the endpoint, with the original filter kept.
      EXPECT_EQ(path.rfind(std::string(kListPath) + "&start=", 0), 0u) << path;
    }
  }
  // Five matching instances at page size 2 give pages of 2, 2 and 1, with the bucket skipped.
  EXPECT_EQ(rows, (std::vector<long>{2, 2, 1}));
  EXPECT_EQ(names, (std::vector<std::string>{"vs-1", "vs-2", "vs-3", "vs-4", "vs-5"}));

  Reply unfiltered = Get("/v2/resource_instances?limit=10");
  // Without the filter all six count, including the bucket.
  EXPECT_EQ(unfiltered.Json()["rows_count"], 6);
  // A start value that no next_url issued is refused.
  EXPECT_EQ(Get(std::string(kListPath) + "&start=bogus").status, 400);
}

TEST_F(ResourceControllerTest, CreatedInstanceIsListedWithDetailsAndTags) {
  struct Case {
    const char* name;
    nlohmann::json parameters;
    const char* type;
  };
  // The sshPublicKey case is expected to be typed linux-22.04 and the imageTag case self-provided,
  // and outboundOnly must come back as network.outbound_only.
  const std::vector<Case> cases = {
      {"vs-platform",
       {{"sshPublicKey", "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIB0= qa@example"},
        {"isCLIRequest", true},
        {"environment", nullptr},
        {"outboundOnly", false}},
       "linux-22.04"},
      {"vs-byoi",
       {{"imageTag", "1.2.3"},
        {"registrationDefinition", "-----BEGIN PGP MESSAGE-----"},
        {"isCLIRequest", true},
        {"environment", {{"K1", "v1"}}},
        {"outboundOnly", true}},
       "self-provided"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reply created = Send("POST", "/v2/resource_instances", CreateBody(c.name, c.parameters).dump());
    ASSERT_EQ(created.status, 202) << created.body;
    nlohmann::json instance = created.Json();
    const std::string crn = instance["crn"];
    // Nine colons give ten segments, the same shape Instance builds for fixture CRNs, ending in an
    // empty segment.
    EXPECT_EQ(std::count(crn.begin(), crn.end(), ':'), 9) << crn;
    EXPECT_EQ(instance["region_id"], "eu-de-2");
    // By default create answers 202 with the instance still provisioning, unlike the 200 and
    // active case further down.
    EXPECT_EQ(instance["state"], "provisioning");

    std::vector<std::string> names = Names();
    EXPECT_NE(std::find(names.begin(), names.end(), c.name), names.end());
    EXPECT_EQ(Get("/v2/resource_instances/" + instance["guid"].get<std::string>()).status, 200);

    Reply details = Get("/api/v2/dashboard?name=" + crn);
    ASSERT_EQ(details.status, 200) << details.body;
    EXPECT_EQ(details.Json()["type"], c.type);
    EXPECT_EQ(details.Json()["network"]["outbound_only"], c.parameters["outboundOnly"]);
    Reply tags = Get("/v3/tags?attached_to=" + crn);
    // The tags from the create body are attached to the new CRN, in order.
    EXPECT_EQ(tags.Json()["items"],
              nlohmann::json::parse(R"([{"name":"env:test"},{"name":"owner:qa"}])"));
  }
}

TEST_F(ResourceControllerTest, CreateAnswers200WhenTheFixtureSaysSo) {
  nlohmann::json fixture = DefaultFixture();
  // This fixture option makes create answer 200 with an instance that is already active.
  fixture["options"]["create_status"] = 200;
  RestartWithFixture(fixture);
  Reply created = Send("POST", "/v2/resource_instances", CreateBody("now", nullptr).dump());
  EXPECT_EQ(created.status, 200) << created.body;
  EXPECT_EQ(created.Json()["state"], "active");
}

TEST_F(ResourceControllerTest, CreateRejectsBadBodies) {
  // Starts from a valid body and overrides a single member, so each case fails for one reason
  // only.
  auto with = [](const char* key, const nlohmann::json& value) {
    nlohmann::json body = CreateBody("bad", nlohmann::json::object());
    body[key] = value;
    return body.dump();
  };
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"malformed JSON", R"({"name": "x",)"},
      {"not an object", "[]"},
      {"missing name", with("name", nullptr)},
      {"empty name", with("name", "")},
      {"unknown plan", with("resource_plan_id", "no-such-plan")},
      {"plan without locations", with("resource_plan_id", kEnterprisePlan)},
      {"location not offered", with("target", "br-sao-1")},
      {"unknown resource group", with("resource_group", "no-such-group")},
      {"tags not texts", with("tags", {1, 2})},
      {"parameters not an object", with("parameters", "x")},
  };
  // Taken from the emulator's state so the final check proves that no refused body created an
  // instance.
  const std::size_t before = emu_->State()["instances"].size();
  for (const auto& [name, body] : cases) {
    SCOPED_TRACE(name);
    Reply r = Send("POST", "/v2/resource_instances", body);
    EXPECT_EQ(r.status, 400) << r.body;
    EXPECT_TRUE(r.Json().contains("message")) << r.body;
  }
  EXPECT_EQ(emu_->State()["instances"].size(), before);
}

TEST_F(ResourceControllerTest, DeletedInstanceIsGoneAndUnknownIsNotFound) {
  const std::string path = std::string("/v2/resource_instances/") + kWebFrontendId;
  // Delete answers 200 with the instance in state removed.
  Reply deleted = Send("DELETE", path);
  EXPECT_EQ(deleted.status, 200) << deleted.body;
  EXPECT_EQ(deleted.Json()["state"], "removed");
  // A deleted instance answers 410 to every later call, while an id that never existed answers
  // 404.
  EXPECT_EQ(Get(path).status, 410);
  EXPECT_EQ(Send("DELETE", path).status, 410);
  EXPECT_EQ(Send("PATCH", path, R"({"name":"","parameters":{"number":1}})").status, 410);
  std::vector<std::string> names = Names();
  EXPECT_EQ(std::find(names.begin(), names.end(), "web-frontend"), names.end());

  const std::string unknown = "/v2/resource_instances/00000000-0000-4000-8000-0000000000ff";
  EXPECT_EQ(Get(unknown).status, 404);
  EXPECT_EQ(Send("DELETE", unknown).status, 404);
  EXPECT_EQ(Send("PATCH", unknown, "{}").status, 404);
}

TEST_F(ResourceControllerTest, UpdateIsAcceptedOrAnswered200AsConfigured) {
  const std::string path = std::string("/v2/resource_instances/") + kWebFrontendId;
  // The update number goes in parameters.number and must be an integer; the string 7 below is
  // refused.
  auto body = [](int number) {
    return nlohmann::json{
        {"name", ""},
        {"parameters", {{"isCLIRequest", true}, {"environment", nullptr}, {"number", number}}}}
        .dump();
  };
  Reply accepted = Send("PATCH", path, body(7));
  EXPECT_EQ(accepted.status, 202) << accepted.body;
  EXPECT_EQ(accepted.Json()["last_operation"]["type"], "update");
  EXPECT_EQ(accepted.Json()["name"], "web-frontend") << "an empty name keeps the name";

  // Only the next PATCH answers 200; the one after it is back to 202.
  emu_->SetUpdateAnswers200(1);
  EXPECT_EQ(Send("PATCH", path, body(40)).status, 200);
  EXPECT_EQ(Send("PATCH", path, body(41)).status, 202);
  const nlohmann::json state = emu_->State();
  // last_update_number holds the number from the latest PATCH, 41, whatever status that PATCH got.
  for (const auto& i : state["instances"]) {
    if (i["guid"] == kWebFrontendId) {
      EXPECT_EQ(i["last_update_number"], 41);
    }
  }

  EXPECT_EQ(Send("PATCH", path, "{not json").status, 400);
  EXPECT_EQ(Send("PATCH", path, R"({"parameters":{"number":"7"}})").status, 400);
}

TEST_F(ResourceControllerTest, ResourceGroupsBelongToTheAccount) {
  Reply mine = Get(std::string("/v2/resource_groups?account_id=") + kAccount);
  ASSERT_EQ(mine.status, 200);
  int defaults = 0;
  const nlohmann::json groups = mine.Json();
  // Counts groups flagged default; the account must have exactly one.
  for (const auto& g : groups["resources"]) defaults += g["default"].get<bool>() ? 1 : 0;
  EXPECT_EQ(defaults, 1);
  EXPECT_TRUE(Get("/v2/resource_groups?account_id=someone-else").Json()["resources"].empty());
  // Without account_id the listing is refused with 400.
  EXPECT_EQ(Get("/v2/resource_groups").status, 400);
}

}  // namespace
}  // namespace emulator_test
