/*
 * Tests PluginContext::RefreshIAMToken against the platform emulator, which is started once per
 * suite and whose CA is exported through SSL_CERT_FILE. Each test writes a config file, builds a
 * context and renews the token. It then checks the returned token, the values the context holds,
 * the file as rewritten on disk, and the emulator's journal of received requests. emu_ and ca_dir_
 * are shared by every test in the suite. The journal and the faults are cleared before each test,
 * so request counts start at zero. An injected fault makes the emulator answer a path prefix with
 * a chosen status, body and content type.
 */
#include <gtest/gtest.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "sdk/configuration/raw_json.h"
#include "sdk/platform/files.h"
#include "sdk/plugin/iam_client.h"
#include "sdk/plugin/plugin_context.h"
#include "tools/emulator/emulator.h"
#include "unit/sdk/configuration/temp_dir.h"

namespace sdk::plugin {
namespace {

using configuration::RawJson;
using testing_support::ReadAll;
using testing_support::TempDir;
using testing_support::WriteAll;

// Header names are compared case-insensitively and the first match wins. An absent header gives
// "", which cannot be told apart from a header present with an empty value.
std::string HeaderOf(const emulator::RecordedRequest& r, const char* name) {
  for (const auto& [k, v] : r.headers)
    if (::strcasecmp(k.c_str(), name) == 0) return v;
  return "";
}

// Token renewal against the platform emulator over real TLS.
class TokenRenewalTest : public ::testing::Test {
 protected:
  // The emulator is released from its owning result into a raw pointer so that it outlives each
  // test; TearDownTestSuite deletes it. setenv overwrites any SSL_CERT_FILE already set for the
  // whole process, so TLS clients in this suite trust the emulator's CA.
  static void SetUpTestSuite() {
    auto started = emulator::Emulator::Start({});
    ASSERT_TRUE(started.ok()) << started.error().message();
    emu_ = std::move(started.value()).release();
    ca_dir_ = new TempDir();
    std::string ca = *ca_dir_ / "ca.pem";
    // WriteCa returns a falsy value on success.
    ASSERT_FALSE(emu_->WriteCa(ca));
    ::setenv("SSL_CERT_FILE", ca.c_str(), 1);
  }
  static void TearDownTestSuite() {
    delete emu_;
    delete ca_dir_;
  }

  // Clearing the journal and faults before each test stops one test's requests or injected answers
  // from leaking into the next test's counts.
  void SetUp() override {
    emu_->ClearJournal();
    emu_->ClearFaults();
  }

  std::string config_path() const { return tmp_ / "cfg/config.json"; }

  std::unique_ptr<PluginContext> NewContext(const std::string& config_json) {
    WriteAll(config_path(), config_json);
    auto reader = configuration::NewCoreConfigFromPersistor(
        configuration::DiskPersistor(tmp_ / "cfg/.cf/config.json"),
        configuration::DiskPersistor(config_path()),
        [this](const Error& e) { errors_.push_back(e); });
    ContextOptions options;
    options.env = &env_;
    return createPluginContext(tmp_ / "cfg/plugins/krest", std::move(reader), options);
  }

  // Builds a logged-in config that carries the emulator's current valid refresh token. Zeta holds
  // an integer too large for 64 bits, so a rewrite must carry it as text. Its members are written
  // with Zeta before Locale.
  std::string LoggedIn(const std::string& endpoint) {
    return R"({"IAMEndpoint": ")" + endpoint + R"(", "IAMRefreshToken": ")" +
           emu_->refresh_token() + R"(", "IAMToken": "Bearer old",
  "Zeta": 123456789012345678901234567890, "Locale": "en_US", "Region": "eu-1"})";
  }

  static emulator::Emulator* emu_;
  static TempDir* ca_dir_;
  TempDir tmp_;
  platform::MapEnvironment env_;
  std::vector<Error> errors_;
};

emulator::Emulator* TokenRenewalTest::emu_ = nullptr;
TempDir* TokenRenewalTest::ca_dir_ = nullptr;

TEST_F(TokenRenewalTest, NewTokensAreWrittenBackWithEveryOtherMember) {
  const std::string old_refresh = emu_->refresh_token();
  auto context = NewContext(LoggedIn(emu_->base_url()));
  auto token = context->RefreshIAMToken();
  ASSERT_TRUE(token.ok()) << token.error().message();
  // The token must start with the "Bearer " prefix and carry more than those seven characters.
  EXPECT_EQ(token->rfind("Bearer ", 0), 0u);
  EXPECT_GT(token->size(), 7u);
  EXPECT_EQ(context->IAMToken(), *token);

  auto file = RawJson::Parse(ReadAll(config_path()));
  ASSERT_TRUE(file.ok()) << file.error().message();
  std::vector<std::string> names;
  for (const auto& m : file->members()) names.push_back(m.first);
  // The members come back sorted even though LoggedIn wrote Zeta before Locale. None of them is
  // dropped, only IAMToken and IAMRefreshToken change.
  EXPECT_EQ(names, (std::vector<std::string>{"IAMEndpoint", "IAMRefreshToken", "IAMToken", "Locale",
                                             "Region", "Zeta"}));
  EXPECT_EQ(file->Find("IAMToken")->text(), *token);
  EXPECT_NE(file->Find("IAMRefreshToken")->text(), old_refresh);
  // The 30-digit number survives digit for digit. A round trip through a double or a 64-bit
  // integer would not keep it.
  EXPECT_EQ(file->Find("Zeta")->text(), "123456789012345678901234567890");
  EXPECT_TRUE(errors_.empty());

  auto journal = emu_->Journal();
  // Exactly one exchange reaches the emulator, the token request, so renewal makes no other call.
  ASSERT_EQ(journal.size(), 1u);
  const auto& r = journal[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.path, "/identity/token");
  // The body is form-encoded. It starts with the grant type and refresh token and ends with the
  // response type.
  EXPECT_EQ(r.body.rfind("grant_type=refresh_token&refresh_token=", 0), 0u) << r.body;
  EXPECT_TRUE(r.body.ends_with("&response_type=cloud_iam")) << r.body;
  // Authorization is a fixed Basic value, and the form Content-Type matches the encoded body.
  EXPECT_EQ(HeaderOf(r, "Authorization"), "Basic enA6enA=");
  EXPECT_EQ(HeaderOf(r, "Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(HeaderOf(r, "Accept"), "application/json");

  // Refresh tokens work once: a second renewal succeeds only with the stored one.
  auto again = context->RefreshIAMToken();
  ASSERT_TRUE(again.ok()) << again.error().message();
  // Each renewal yields a new access token.
  EXPECT_NE(*again, *token);
}

// The file points at port 1 on loopback, where nothing answers. Success together with one journal
// entry shows that IAM_ENDPOINT won over the file's IAMEndpoint.
TEST_F(TokenRenewalTest, EndpointVariableTakesPrecedence) {
  env_.Set("IAM_ENDPOINT", emu_->base_url());
  auto context = NewContext(LoggedIn("https://127.0.0.1:1"));
  auto token = context->RefreshIAMToken();
  ASSERT_TRUE(token.ok()) << token.error().message();
  EXPECT_EQ(emu_->Journal().size(), 1u);
}

// With no endpoint, the call fails before any request. The file is left byte for byte as written.
TEST_F(TokenRenewalTest, WithoutEndpointNothingIsSent) {
  const std::string content = R"({"IAMRefreshToken": "r", "IAMToken": "Bearer old"})";
  auto context = NewContext(content);
  auto token = context->RefreshIAMToken();
  ASSERT_FALSE(token.ok());
  EXPECT_EQ(token.error().message(), "IAM endpoint is not set");
  EXPECT_TRUE(emu_->Journal().empty());
  EXPECT_EQ(ReadAll(config_path()), content);
}

// Each case injects an answer at /identity/token. Status 0 injects nothing, so the emulator
// rejects the unknown "spent-token" itself. Error codes match exactly, so the lower-case code
// falls through to kServerError. Non-empty errorDetails follow "Invalid token: ", while an empty
// one leaves errorMessage alone. The external case uses requirements.code and requirements.error.
// A non-JSON body or an empty errorCode gives an ErrorResponse carrying the raw body. In every
// case neither the file nor the held token changes.
TEST_F(TokenRenewalTest, RefusalsAreMappedByErrorCodeAndChangeNothing) {
  struct Case {
    const char* name;
    int status;  // 0: no fault, the refresh token is simply unknown
    const char* body;
    const char* content_type;
    const char* message;
    const char* kind;
  };
  const Case cases[] = {
      {"expired, details empty", 400,
       R"({"errorCode":"ZPNIM0408E","errorMessage":"Refresh token expired","errorDetails":""})",
       "application/json", "Refresh token expired", kRefreshTokenExpiryError},
      {"invalid", 400,
       R"({"errorCode":"ZPNIM0407E","errorMessage":"m","errorDetails":"bad signature"})",
       "application/json", "Invalid token: bad signature", kInvalidTokenError},
      {"external", 400,
       R"({"errorCode":"ZPNIM0400E","errorMessage":"m","requirements":{"code":"R1","error":"mfa"}})",
       "application/json", "External authentication failed. Error code: R1, message: mfa",
       kExternalAuthenticationError},
      {"other code", 401, R"({"errorCode":"ZPNIM0999E","errorMessage":"nope"})", "application/json",
       "Remote server error. Status code: 401, error code: ZPNIM0999E, "
       "message: nope",
       kServerError},
      {"codes compare exactly", 400, R"({"errorCode":"zpnim0408e","errorMessage":"x"})",
       "application/json",
       "Remote server error. Status code: 400, error code: zpnim0408e, "
       "message: x",
       kServerError},
      {"not JSON", 500, "oops", "text/plain",
       "Error response from server. Status code: 500; message: oops", "ErrorResponse"},
      {"empty error code", 403, R"({"errorCode":""})", "application/json",
       R"(Error response from server. Status code: 403; message: {"errorCode":""})",
       "ErrorResponse"},
      {"empty success body", 200, "", "application/json", "empty response body",
       "EmptyResponseBody"},
      {"unknown refresh token", 0, "", "",
       "The refresh token has expired or has already been "
       "used. Log in again.",
       kRefreshTokenExpiryError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Faults are cleared in each case, so an answer injected for one case cannot serve the next,
    // least of all the status-0 case.
    emu_->ClearFaults();
    if (c.status) {
      emulator::Fault f;
      f.path_prefix = "/identity/token";
      f.status = c.status;
      f.body = c.body;
      f.content_type = c.content_type;
      emu_->InjectFault(f);
    }
    std::string content = R"({"IAMEndpoint": ")" + emu_->base_url() +
                          R"(", "IAMRefreshToken": "spent-token", "IAMToken": "Bearer old"})";
    // Each case builds a fresh context from the same content, so no renewal state carries over.
    auto context = NewContext(content);
    auto token = context->RefreshIAMToken();
    ASSERT_FALSE(token.ok());
    EXPECT_EQ(token.error().message(), c.message);
    EXPECT_EQ(token.error().kind(), c.kind);
    EXPECT_EQ(ReadAll(config_path()), content);
    EXPECT_EQ(context->IAMToken(), "Bearer old");
  }
  EXPECT_TRUE(errors_.empty());
}

// A 200 answer whose refresh_token is empty keeps "r-old" both in the file and in the context. The
// new access token is written as "Bearer a1".
TEST_F(TokenRenewalTest, AnAnswerWithoutRefreshTokenKeepsTheStoredOne) {
  emulator::Fault f;
  f.path_prefix = "/identity/token";
  f.status = 200;
  f.body = R"({"access_token":"a1","refresh_token":"","token_type":"Bearer","expires_in":3600})";
  emu_->InjectFault(f);
  auto context = NewContext(R"({"IAMEndpoint": ")" + emu_->base_url() +
                            R"(", "IAMRefreshToken": "r-old", "IAMToken": "Bearer old"})");
  auto token = context->RefreshIAMToken();
  ASSERT_TRUE(token.ok()) << token.error().message();
  EXPECT_EQ(*token, "Bearer a1");
  auto file = RawJson::Parse(ReadAll(config_path()));
  ASSERT_TRUE(file.ok());
  EXPECT_EQ(file->Find("IAMRefreshToken")->text(), "r-old");
  EXPECT_EQ(file->Find("IAMToken")->text(), "Bearer a1");
  EXPECT_EQ(context->IAMRefreshToken(), "r-old");
}

// What the host CLI or another run wrote after this run read the file is
// kept, and the refresh token used is the one the file holds at renewal.
TEST_F(TokenRenewalTest, RenewalMergesWithTheFileAsItIsNow) {
  auto context = NewContext(R"({"IAMEndpoint": ")" + emu_->base_url() +
                            R"(", "IAMRefreshToken": "spent", "Locale": "en_US"})");
  EXPECT_EQ(context->Locale(), "en_US");
  // The file is replaced after the context read it. The context's own "spent" token would be
  // refused, so success shows that the refresh token came from the file as it is now.
  WriteAll(config_path(), R"({"IAMEndpoint": ")" + emu_->base_url() + R"(", "IAMRefreshToken": ")" +
                              emu_->refresh_token() + R"(", "Locale": "de_DE", "Added": [1]})");
  auto token = context->RefreshIAMToken();
  ASSERT_TRUE(token.ok()) << token.error().message();
  auto file = RawJson::Parse(ReadAll(config_path()));
  ASSERT_TRUE(file.ok());
  EXPECT_EQ(file->Find("Locale")->text(), "de_DE");
  ASSERT_NE(file->Find("Added"), nullptr);
  EXPECT_EQ(file->Find("IAMRefreshToken")->text(), emu_->refresh_token());
  // The context's Locale follows the reread file, not the value it first loaded.
  EXPECT_EQ(context->Locale(), "de_DE");
  EXPECT_TRUE(errors_.empty());
}

// The refresh token is spent only when the answer can be saved.
TEST_F(TokenRenewalTest, AFileThatCannotBeReplacedStopsTheRenewalBeforeTheExchange) {
  // Each case spoils the file after the context is built: mode 0400 stops it from being replaced,
  // and truncated JSON stops it from being parsed. Renewal must fail and report exactly one error
  // of the expected kind through the reader's callback. The journal must stay empty, so the
  // refresh token is never spent, and the file must keep its spoiled content.
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> spoil;
    const char* kind;
  };
  const Case cases[] = {
      {"read-only", [](const std::string& path) { ::chmod(path.c_str(), 0400); },
       platform::kReadOnly},
      {"not JSON any more", [](const std::string& path) { WriteAll(path, "{\"IAMToken\":"); },
       configuration::kParseError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    emu_->ClearJournal();
    // Errors from the previous case are dropped, so the size check counts only this case.
    errors_.clear();
    auto context = NewContext(LoggedIn(emu_->base_url()));
    EXPECT_EQ(context->Locale(), "en_US");
    c.spoil(config_path());
    const std::string before = ReadAll(config_path());
    auto token = context->RefreshIAMToken();
    EXPECT_FALSE(token.ok());
    ASSERT_EQ(errors_.size(), 1u);
    EXPECT_TRUE(errors_[0].Is(c.kind)) << errors_[0].message();
    EXPECT_TRUE(emu_->Journal().empty());
    EXPECT_EQ(ReadAll(config_path()), before);
    ::chmod(config_path().c_str(), 0600);
  }
}

// An empty token is still sent as a single empty refresh_token value rather than left out. This
// builder sets no response types.
TEST(IAMClientTest, RefreshRequestCarriesTheTokenUnchanged) {
  auto r = RefreshTokenRequest("");
  EXPECT_EQ(r.GrantType, "refresh_token");
  ASSERT_EQ(r.Params.count("refresh_token"), 1u);
  EXPECT_EQ(r.Params["refresh_token"], std::vector<std::string>{""});
  EXPECT_TRUE(r.ResponseTypes.empty());
}

}  // namespace
}  // namespace sdk::plugin
