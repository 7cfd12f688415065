// The identity service's token exchange over real TLS: rotation of refresh
// tokens, the issued access token opening the service routes, and the error
// bodies of refused requests.
#include <ctime>

#include "emulator_fixture.h"

namespace emulator_test {
namespace {

constexpr char kFormType[] = "Content-Type: application/x-www-form-urlencoded";
constexpr char kClientZp[] = "Authorization: Basic enA6enA=";  // zp:zp

// The token is inserted as given, not encoded; tests that need special characters pass them
// already percent-encoded.
std::string RefreshForm(const std::string& token) {
  return "grant_type=refresh_token&refresh_token=" + token + "&response_type=cloud_iam";
}

class IdentityTest : public EmulatorTest {
 protected:
  // Posts a refresh grant with the default client credentials unless another Authorization header
  // is given.
  Reply Exchange(const std::string& token, const std::string& client = kClientZp) {
    return client_->Send("POST", Url("/identity/token"),
                         {client, kFormType, "Accept: application/json"}, RefreshForm(token));
  }
};

// A successful exchange issues a new refresh token and invalidates the old one, so each refresh
// token works exactly once.
TEST_F(IdentityTest, RefreshTokenIsExchangedOnceAndRotated) {
  const std::string first = emu_->refresh_token();
  Reply r = Exchange(first);
  ASSERT_EQ(r.code, CURLE_OK);
  ASSERT_EQ(r.status, 200) << r.body;
  nlohmann::json token = r.Json();
  EXPECT_EQ(token["token_type"], "Bearer");
  EXPECT_EQ(token["scope"], "openid");
  EXPECT_EQ(token["expires_in"], 3600);
  // expiration is an absolute time about an hour ahead, with 60 seconds allowed for drift.
  EXPECT_NEAR(token["expiration"].get<double>(), std::time(nullptr) + 3600.0, 60.0);
  const std::string access = token["access_token"];
  const std::string second = token["refresh_token"];
  EXPECT_NE(second, first);
  EXPECT_EQ(emu_->refresh_token(), second);
  EXPECT_EQ(emu_->access_token(), access);

  // The new access token opens the service routes.
  Reply groups = client_->Get(Url("/v2/resource_groups?account_id=") + kAccount,
                              {"Authorization: Bearer " + access});
  EXPECT_EQ(groups.status, 200) << groups.body;

  // The used refresh token is refused with the identity service's error body.
  Reply again = Exchange(first);
  EXPECT_EQ(again.status, 400);
  EXPECT_EQ(again.Json()["errorCode"], "ZPNIM0408E");
  EXPECT_FALSE(again.Json()["errorMessage"].get<std::string>().empty());

  // The rotated one works exactly once more.
  EXPECT_EQ(Exchange(second).status, 200);
  EXPECT_EQ(Exchange(second).status, 400);
}

TEST_F(IdentityTest, RefusedRequestsCarryErrorCodesAndKeepTheTokenValid) {
  const std::string valid = emu_->refresh_token();
  struct Case {
    const char* name;
    std::vector<std::string> headers;
    std::string body;
    long status;
    const char* code;
  };
  // Empty or malformed tokens get 0407E and a well-formed but unknown one gets 0408E; a wrong
  // grant type, a missing response type and a JSON body each have their own code.
  const std::vector<Case> cases = {
      {"wrong client secret",
       {"Authorization: Basic enA6eHg=", kFormType},
       RefreshForm(valid),
       401,
       "ZPNIM0401E"},
      {"no client credentials", {kFormType}, RefreshForm(valid), 401, "ZPNIM0401E"},
      {"empty refresh token", {kClientZp, kFormType}, RefreshForm(""), 400, "ZPNIM0407E"},
      {"malformed refresh token",
       {kClientZp, kFormType},
       RefreshForm("not%20a%20token"),
       400,
       "ZPNIM0407E"},
      {"unknown refresh token",
       {kClientZp, kFormType},
       RefreshForm("bXlzdGVyeS10b2tlbg"),
       400,
       "ZPNIM0408E"},
      {"other grant type",
       {kClientZp, kFormType},
       "grant_type=password&refresh_token=" + valid + "&response_type=cloud_iam",
       400,
       "ZPNIM0103E"},
      {"no response type",
       {kClientZp, kFormType},
       "grant_type=refresh_token&refresh_token=" + valid,
       400,
       "ZPNIM0104E"},
      {"JSON body",
       {kClientZp, "Content-Type: application/json"},
       R"({"grant_type":"refresh_token"})",
       400,
       "ZPNIM0102E"},
  };
  // Every refusal must have a JSON object body with errorCode, errorMessage and errorDetails.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reply r = client_->Send("POST", Url("/identity/token"), c.headers, c.body);
    EXPECT_EQ(r.status, c.status) << r.body;
    nlohmann::json body = r.Json();
    ASSERT_TRUE(body.is_object()) << r.body;
    EXPECT_EQ(body["errorCode"], c.code);
    EXPECT_TRUE(body.contains("errorMessage"));
    EXPECT_TRUE(body.contains("errorDetails"));
  }
  EXPECT_EQ(Exchange(valid).status, 200) << "a refused request must not use up the token";
}

// After a restart with other client credentials in the fixture, the default client header gets
// 401, and only the header in the second call is expected to pass.
TEST_F(IdentityTest, ClientCredentialsComeFromTheFixture) {
  nlohmann::json fixture = DefaultFixture();
  fixture["identity"]["client_id"] = "cli";
  fixture["identity"]["client_secret"] = "xy";
  RestartWithFixture(fixture);
  EXPECT_EQ(Exchange(emu_->refresh_token()).status, 401);
  EXPECT_EQ(Exchange(emu_->refresh_token(), "Authorization: Basic Y2xpOnh5").status, 200);
}

// Each service route refuses a missing header, an unissued bearer token, Basic credentials and the
// token without the Bearer word; it accepts only the Bearer form of the issued token.
TEST_F(IdentityTest, ServiceRoutesAcceptOnlyIssuedAccessTokens) {
  struct Route {
    std::string path;
    const char* error_member;  // where the service puts its error text
  };
  const std::vector<Route> routes = {
      {kListPath, "message"},
      {std::string("/v2/resource_instances/") + kWebFrontendId, "message"},
      {std::string("/v2/resource_groups?account_id=") + kAccount, "message"},
      {std::string("/api/v1/") + kCatalogId + "?depth=1", "message"},
      {std::string("/v3/tags?attached_to=") + kWebFrontendCrn, "errors"},
      {std::string("/api/v2/dashboard?name=") + kWebFrontendCrn, "message"},
  };
  // Taken once; no exchange happens in this test, so the token stays the current one.
  const std::string fixture_token = emu_->access_token();
  for (const Route& route : routes) {
    SCOPED_TRACE(route.path);
    for (const std::vector<std::string>& headers :
         std::vector<std::vector<std::string>>{{},
                                               {"Authorization: Bearer forged-token"},
                                               {"Authorization: Basic enA6enA="},
                                               {"Authorization: " + fixture_token}}) {
      Reply r = client_->Get(Url(route.path), headers);
      EXPECT_EQ(r.status, 401) << (headers.empty() ? "no header" : headers[0]);
      // The 401 body must still be JSON in that service's own error shape.
      EXPECT_TRUE(r.Json().contains(route.error_member)) << r.body;
    }
    Reply ok = client_->Get(Url(route.path), {"Authorization: Bearer " + fixture_token});
    EXPECT_EQ(ok.status, 200) << ok.body;
  }
}

}  // namespace
}  // namespace emulator_test
