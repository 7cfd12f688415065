// The global catalog, the service backend's dashboard, the tagging service and
// the registry's trust and token services.
#include <map>

#include "emulator_fixture.h"

namespace emulator_test {
namespace {

constexpr char kFreePlan[] = "5f2c9d71-08ab-4c3e-9a62-d47e1b0c8f93";

std::string Crn(const char* region, const char* guid) {
  return std::string("crn:v1:arvenna:public:krest:") + region + ":a/" + kAccount + ":" + guid +
         "::";
}

using ServicesTest = EmulatorTest;

TEST_F(ServicesTest, CatalogListsPlansOnlyWithDepth) {
  Reply r = Get(std::string("/api/v1/") + kCatalogId + "?depth=1");
  ASSERT_EQ(r.status, 200) << r.body;
  std::map<std::string, nlohmann::json> plans;
  const nlohmann::json entry = r.Json();
  for (const auto& p : entry["children"]) plans[p["name"]] = p;
  ASSERT_EQ(plans.count("starter-k"), 1u);
  EXPECT_EQ(plans["starter-k"]["id"], kFreePlan);
  EXPECT_FALSE(plans["standard-k"]["geo_tags"].empty());
  EXPECT_EQ(plans["standard-k"]["overview_ui"]["en"]["display_name"], "Standard");
  int without_locations = 0;
  for (const auto& [name, plan] : plans) without_locations += plan.contains("geo_tags") ? 0 : 1;
  EXPECT_EQ(without_locations, 1);

  EXPECT_FALSE(Get(std::string("/api/v1/") + kCatalogId).Json().contains("children"));
  EXPECT_EQ(Get("/api/v1/no-such-entry?depth=1").status, 404);
}

TEST_F(ServicesTest, DashboardAnswersDetailsOrTheMarkedMessage) {
  struct Case {
    std::string crn;
    long status;
    const char* member;
    const char* value;
  };
  const std::vector<Case> cases = {
      {kWebFrontendCrn, 200, "type", "linux-22.04"},
      {Crn("us-south-1", "4ea0b4bd-a91e-4ea0-9230-416cec199a05"), 200, "type", "self-provided"},
      {Crn("jp-tok-1", "b1c17e63-f52a-46ba-a527-e4cc0e1e79c4"), 200, "type", "byoi"},
      {Crn("us-east-1", "6199e9ab-e291-40c6-b46a-5297b1bc9f9c"), 403, "message", "FreePlanExpired"},
      {Crn("au-syd-1", "2b80b6ac-63de-4b8a-aa5c-07e25b8b3de7"), 409, "message", "ConcurrencyError"},
      {Crn("eu-de-1", "00000000-0000-4000-8000-0000000000ff"), 404, "message", "InstanceNotFound"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.crn);
    Reply r = Get("/api/v2/dashboard?name=" + c.crn);
    EXPECT_EQ(r.status, c.status) << r.body;
    EXPECT_EQ(r.Json()[c.member], c.value) << r.body;
  }
  nlohmann::json byoi =
      Get("/api/v2/dashboard?name=" + Crn("us-south-1", "4ea0b4bd-a91e-4ea0-9230-416cec199a05"))
          .Json();
  EXPECT_EQ(byoi["environment"].size(), 3u);
  EXPECT_TRUE(byoi["createdAt"].is_number_integer());
  EXPECT_EQ(Get("/api/v2/dashboard").status, 400);
}

TEST_F(ServicesTest, DashboardWithoutDetailsFailsWithoutMessage) {
  nlohmann::json fixture = DefaultFixture();
  fixture["instances"][0].erase("details");
  RestartWithFixture(fixture);
  Reply r = Get(std::string("/api/v2/dashboard?name=") + kWebFrontendCrn);
  EXPECT_EQ(r.status, 404);
  EXPECT_FALSE(r.Json().contains("message")) << r.body;
}

TEST_F(ServicesTest, TagsOrTheTaggingErrorAnswer) {
  nlohmann::json fixture = DefaultFixture();
  fixture["instances"][1]["tags_error"] = "Tagging is not available";
  RestartWithFixture(fixture);
  Reply tags = Get(std::string("/v3/tags?attached_to=") + kWebFrontendCrn);
  ASSERT_EQ(tags.status, 200);
  EXPECT_EQ(tags.Json()["items"],
            nlohmann::json::parse(R"([{"name":"env:production"},{"name":"team:web"}])"));

  Reply failing =
      Get("/v3/tags?attached_to=" + Crn("us-south-1", "4ea0b4bd-a91e-4ea0-9230-416cec199a05"));
  EXPECT_EQ(failing.status, 500);
  EXPECT_EQ(failing.Json()["errors"][0]["message"], "Tagging is not available");

  EXPECT_TRUE(Get("/v3/tags?attached_to=crn:v1:unknown").Json()["items"].empty());
  EXPECT_EQ(Get("/v3/tags").Json()["errors"].size(), 1u);
}

// Splits a Bearer challenge into its parameters (quoted values, no escapes).
std::map<std::string, std::string> ChallengeParams(std::string header) {
  std::map<std::string, std::string> out;
  EXPECT_EQ(header.rfind("Bearer ", 0), 0u) << header;
  header.erase(0, 7);
  std::size_t pos = 0;
  while (pos < header.size()) {
    std::size_t eq = header.find("=\"", pos);
    std::size_t close = header.find('"', eq + 2);
    if (eq == std::string::npos || close == std::string::npos) break;
    out[header.substr(pos, eq - pos)] = header.substr(eq + 2, close - eq - 2);
    pos = close + 2;  // past the quote and the comma
  }
  return out;
}

class RegistryTest : public EmulatorTest {
 protected:
  std::string RootPath(const std::string& repo) { return "/v2/" + repo + "/_trust/tuf/root.json"; }

  Reply Token(const std::string& repo, const std::vector<std::string>& headers) {
    return client_->Get(
        Url("/token?service=notary.emulator.example&scope=repository:" + repo + ":pull"), headers);
  }
};

TEST_F(RegistryTest, ChallengeThenTokenThenRootMetadata) {
  const std::string repo = "docker.io/krestdemo/webapp";
  Reply first = client_->Get(Url(RootPath(repo)));
  ASSERT_EQ(first.status, 401);
  auto params = ChallengeParams(first.Header("WWW-Authenticate"));
  EXPECT_EQ(params["realm"], emu_->base_url() + "/token");
  EXPECT_EQ(params["service"], "notary.emulator.example");
  EXPECT_EQ(params["scope"], "repository:" + repo + ":pull");

  // The repository needs Basic credentials at the token service.
  EXPECT_EQ(Token(repo, {}).status, 401);
  EXPECT_EQ(Token(repo, {"Authorization: Basic a3Jlc3RkZW1vOndyb25n"}).status, 401);
  Reply token =
      client_->Get(params["realm"] + "?service=" + params["service"] + "&scope=" + params["scope"],
                   {"Authorization: Basic a3Jlc3RkZW1vOmtyM3N0LWRlbW8tcGFzcw=="});
  ASSERT_EQ(token.status, 200) << token.body;
  const std::string bearer =
      "Authorization: Bearer " + token.Json()["access_token"].get<std::string>();

  Reply root = client_->Get(Url(RootPath(repo)), {bearer});
  ASSERT_EQ(root.status, 200) << root.body;
  nlohmann::json signed_part = root.Json()["signed"];
  ASSERT_EQ(signed_part["roles"]["root"]["keyids"].size(), 1u);
  const std::string root_id = signed_part["roles"]["root"]["keyids"][0];
  ASSERT_TRUE(signed_part["keys"].contains(root_id));
  EXPECT_FALSE(signed_part["keys"][root_id]["keyval"]["public"].get<std::string>().empty());
  // The root key is not the first key, so taking any key would be wrong.
  EXPECT_NE(signed_part["keys"].begin().key(), root_id);

  // A token for one repository opens no other; the IAM token opens none.
  EXPECT_EQ(client_->Get(Url(RootPath("docker.io/krestdemo/public-tools")), {bearer}).status, 401);
  EXPECT_EQ(client_->Get(Url(RootPath(repo)), {Bearer()}).status, 401);
}

TEST_F(RegistryTest, PublicRepositoryNeedsNoCredentialsAndUnknownIsNotFound) {
  for (const std::string repo : {"docker.io/krestdemo/public-tools", "docker.io/nobody/nothing"}) {
    SCOPED_TRACE(repo);
    Reply token = Token(repo, {});
    ASSERT_EQ(token.status, 200) << token.body;
    Reply root = client_->Get(
        Url(RootPath(repo)), {"Authorization: Bearer " + token.Json()["token"].get<std::string>()});
    EXPECT_EQ(root.status, repo.find("nobody") == std::string::npos ? 200 : 404) << root.body;
  }
  EXPECT_EQ(client_->Get(Url("/token?service=other&scope=repository:a/b:pull")).status, 400);
}

}  // namespace
}  // namespace emulator_test
