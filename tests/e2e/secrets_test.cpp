// Secrets in hostile or failing answers, against the platform emulator and a
// plain TCP listener: nothing secret reaches the trace or the terminal in
// clear, and the token exchange sends its secrets to exactly one https address.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/e2e/support/loopback_listener.h"
#include "tests/e2e/support/plugin_run.h"
#include "tests/e2e/support/sample_instances.h"

namespace krest::e2e {
namespace secrets_test {

const std::string kHidden = "[PRIVATE DATA HIDDEN]";
// Relative to the plugin's working directory.
const std::map<std::string, std::string> kTraceToFile = {{"ARVCTL_TRACE", "trace.log"}};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Trace(const Platform& p) { return ReadFile(p.dir() + "/work/trace.log"); }
std::string HostConfig(const Platform& p) { return ReadFile(p.dir() + "/arvctl/config.json"); }

int IdentityRequests(Platform& p) {
  int n = 0;
  for (const auto& r : p.emu().Journal()) n += r.path == "/identity/token" ? 1 : 0;
  return n;
}

// A failing answer's body is hidden in the response dump; it must stay hidden
// in the trace lines that report the error and in the FAILED text.
TEST(Secrets, FailingAnswersShowNoSecretInTraceOrFailure) {
  auto p = StartWithInstances({WebInstance()});
  ASSERT_TRUE(p);
  p->emu().InjectFault(
      {"GET", "/v2/resource_instances", 500,
       R"({"message":"boom","access_token" : "SECRET-AT, with a comma","client_secret":"SECRET-CS"})"});
  RunResult r = p->Run({"instances"}, "", false, kTraceToFile);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "FAILED\nGetting instances failed with: Getting instances failed with: Error response "
            "from server. Status code: 500; message: {\"message\":\"boom\",\"access_token\":\"" +
                kHidden + "\",\"client_secret\":\"" + kHidden + "\"} \n \n\n\n");
  const std::string trace = Trace(*p);
  EXPECT_NE(trace.find("helpers: error returned: Error response from server. Status code: 500; "
                       "message: {\"message\":\"boom\",\"access_token\":\"" +
                       kHidden + "\""),
            std::string::npos)
      << trace;
  EXPECT_EQ(trace.find("SECRET"), std::string::npos) << trace;
}

// The service backend's own error record reaches a trace line of the command.
TEST(Secrets, ServiceErrorMessagesAreSanitisedInTraceLines) {
  nlohmann::json web = WebInstance();
  web["details_message"] = "denied for token=SECRET-DT&scope=all";
  web["details_status"] = 403;
  auto p = StartWithInstances({web});
  ASSERT_TRUE(p);
  RunResult r = p->Run({"instances", "--output", "json"}, "", false, kTraceToFile);
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string trace = Trace(*p);
  EXPECT_NE(trace.find("Getting virtual server details failed with: denied for token=" + kHidden +
                       "&scope=all\n"),
            std::string::npos)
      << trace;
  EXPECT_EQ((r.out + r.err + trace).find("SECRET"), std::string::npos) << r.out << r.err << trace;
}

TEST(Secrets, PagingTraceLinesHideSecretsInTheNextUrl) {
  auto p = StartWithInstances({WebInstance()});
  ASSERT_TRUE(p);
  const std::string next =
      "/v2/resource_instances?resource_id=3b8e6d20-47c1-4f5a-9d2e-81a7c0f45b69"
      "&access_token=SECRET-NU&type=service_instance";
  emulator::Fault first_page{
      "GET", "/v2/resource_instances", 200,
      nlohmann::json{{"rows_count", 0}, {"next_url", next}, {"resources", nlohmann::json::array()}}
          .dump()};
  first_page.times = 1;
  p->emu().InjectFault(first_page);
  RunResult r = p->Run({"instances", "--output", "json"}, "", false, kTraceToFile);
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string trace = Trace(*p);
  const std::string shown =
      "/v2/resource_instances?resource_id=3b8e6d20-47c1-4f5a-9d2e-81a7c0f45b69&access_token=" +
      kHidden + "&type=service_instance";
  EXPECT_NE(trace.find("next_url: " + shown + "\n"), std::string::npos) << trace;
  EXPECT_NE(trace.find("request next page: " + p->emu().base_url() + shown + "\n"),
            std::string::npos)
      << trace;
  EXPECT_EQ(trace.find("SECRET"), std::string::npos) << trace;
}

// A line break in a token would split the header line it is sent in, and the
// part after it would show in the request dump.
TEST(Secrets, TokensWithControlCharactersAreRefusedOnArrival) {
  struct Case {
    const char* member;
    std::string value;
  };
  const Case cases[] = {
      {"access_token", "AT\r\nX-Leak: SECRET-CRLF"},
      {"refresh_token", "RT\nSECRET-LF"},
      {"token_type", "Bearer\x1b]0;SECRET-ESC\x07"},
  };
  auto p = StartWithInstances({WebInstance()});
  ASSERT_TRUE(p);
  const std::string config = HostConfig(*p);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member);
    nlohmann::json answer = {{"access_token", "AT"},     {"refresh_token", "RT"},
                             {"token_type", "Bearer"},   {"expires_in", 3600},
                             {"expiration", 4102444800}, {"scope", "openid"}};
    answer[c.member] = c.value;
    p->emu().ClearFaults();
    p->emu().ClearJournal();
    p->emu().InjectFault({"POST", "/identity/token", 200, answer.dump()});
    RunResult r = p->Run({"instances"}, "", false, kTraceToFile);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "FAILED\nGetting IAM token failed with: Invalid token: " +
                         std::string(c.member) + " holds a control character \n\n\n");
    EXPECT_EQ(HostConfig(*p), config);
    EXPECT_TRUE(p->ServiceRequests().empty());
    EXPECT_EQ((r.out + Trace(*p)).find("SECRET"), std::string::npos);
  }
}

TEST(Secrets, TokenExchangeFollowsNoRedirect) {
  auto p = StartWithInstances({WebInstance()});
  ASSERT_TRUE(p);
  const std::string config = HostConfig(*p);
  // Another host name of the same emulator, which would hand out tokens.
  emulator::Fault redirect{"POST", "/identity/token", 307, ""};
  redirect.times = 1;
  redirect.headers["Location"] =
      "https://localhost:" + std::to_string(p->emu().port()) + "/identity/token";
  p->emu().InjectFault(redirect);
  RunResult r = p->Run({"instances"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("FAILED\nGetting IAM token failed with: Error response from server. "
                        "Status code: 307;",
                        0),
            0u)
      << r.err;
  EXPECT_EQ(IdentityRequests(*p), 1);
  EXPECT_EQ(HostConfig(*p), config);
  EXPECT_TRUE(p->ServiceRequests().empty());
}

// The refresh token and the client credentials never go out in clear: a plain
// http identity endpoint is refused before a connection is made. The listener
// counts and closes every connection, so a client that did send fails at once
// instead of waiting for an answer.
TEST(Secrets, TokenExchangeRefusesPlainHttp) {
  auto p = StartWithInstances({WebInstance()});
  ASSERT_TRUE(p);
  LoopbackListener listener;
  ASSERT_TRUE(listener.ok());
  std::atomic<int> connections{0};
  std::thread closer([&] {
    // Ends when the listener is shut down.
    for (int peer; (peer = ::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
      ++connections;
      ::close(peer);
    }
  });
  const std::string endpoint = listener.Url("http");

  RunResult r = p->Run({"instances"}, "", false, {{"IAM_ENDPOINT", endpoint}});
  ::shutdown(listener.fd(), SHUT_RDWR);
  closer.join();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "FAILED\nGetting IAM token failed with: Unsupported scheme: http \n\n\n");
  EXPECT_EQ(connections.load(), 0);
  EXPECT_EQ(IdentityRequests(*p), 0);
}

}  // namespace secrets_test
}  // namespace krest::e2e
