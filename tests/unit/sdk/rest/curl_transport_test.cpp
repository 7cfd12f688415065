// The client and the libcurl transport against the platform emulator over
// real TLS: trust through SSL_CERT_FILE/SSL_CERT_DIR, connection reuse,
// redirects, proxies, failures, and the trace of real exchanges.
#include "sdk/rest/curl_transport.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "sdk/rest/client.h"
#include "sdk/rest/http_dump.h"
#include "sdk/rest/trace_transport.h"
#include "sdk/rest/url.h"
#include "sdk/terminal/color.h"
#include "sdk/trace/logger.h"
#include "tools/emulator/emulator.h"

namespace sdk::rest {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for one scope.
class ScopedEnv {
 public:
  // The earlier value is saved first so the destructor can put it back. An empty value unsets the
  // variable, so tests pass "" to mean "not set".
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value.empty()) {
      unsetenv(name);
    } else {
      setenv(name, value.c_str(), 1);
    }
  }
  // Restores the saved value, or unsets the variable when none was saved.
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// A loopback port nobody listens on (bound, then released).
int UnusedPort() {
  // addr is zero-initialised, so its port is 0 and bind lets the kernel pick a free loopback port.
  // getsockname reads that port back, and close releases it so nothing listens there.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

// A successful connect means something accepts connections on that loopback port.
bool Listening(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

class EmulatorTest : public ::testing::Test {
 protected:
  // The emulator and a mkdtemp directory holding its CA are made once per suite, and
  // TearDownTestSuite removes both.
  static void SetUpTestSuite() {
    auto started = emulator::Emulator::Start({});
    ASSERT_TRUE(started.ok()) << started.error().message();
    emulator_ = std::move(started.value()).release();
    char tmpl[] = "/tmp/krest-rest-XXXXXX";
    dir_ = new fs::path(mkdtemp(tmpl));
    ASSERT_FALSE(emulator_->WriteCa((*dir_ / "ca.pem").string()));
  }
  static void TearDownTestSuite() {
    delete emulator_;
    fs::remove_all(*dir_);
    delete dir_;
  }
  void SetUp() override {
    emulator_->ClearJournal();
    emulator_->ClearFaults();
  }

  static std::string Url(const std::string& path) { return emulator_->base_url() + path; }
  static std::string Bearer() { return "Bearer " + emulator_->access_token(); }
  static std::string CaFile() { return (*dir_ / "ca.pem").string(); }

  static inline emulator::Emulator* emulator_ = nullptr;
  static inline fs::path* dir_ = nullptr;
  // CaFile() needs dir_, which SetUpTestSuite sets before any fixture is constructed. Each
  // ScopedEnv member restores its variable when the test ends.
  ScopedEnv trust_{"SSL_CERT_FILE", CaFile()};
  // Proxy settings of the machine would take these requests elsewhere.
  ScopedEnv no_proxy_{"no_proxy", ""}, no_proxy_upper_{"NO_PROXY", ""};
  ScopedEnv https_proxy_{"https_proxy", ""}, https_proxy_upper_{"HTTPS_PROXY", ""};
  std::shared_ptr<CurlTransport> transport_ = std::make_shared<CurlTransport>(true);
  Client client_{transport_};
};

// Three requests on one transport raise the emulator's connection count by exactly one, so the
// connection is reused across Do calls.
TEST_F(EmulatorTest, ConsecutiveRequestsReuseOneConnection) {
  int before = emulator_->ConnectionCount();
  for (int i = 0; i < 3; ++i) {
    auto [response, error] = client_.Do(
        GetRequest(Url("/v2/resource_instances")).Set("Authorization", Bearer()), nullptr, nullptr);
    ASSERT_FALSE(error) << error->message();
    EXPECT_EQ(response->status, 200);
  }
  EXPECT_EQ(emulator_->ConnectionCount() - before, 1);
  EXPECT_EQ(emulator_->Journal().size(), 3u);
}

TEST_F(EmulatorTest, PeerIsVerifiedAgainstTheTrustedCertificates) {
  {
    // Only the system store: the emulator's throwaway CA is not in it.
    ScopedEnv no_file("SSL_CERT_FILE", "");
    // A new CurlTransport is made inside each scope, so it is created under that scope's variable
    // settings.
    auto [response, error] = Client(std::make_shared<CurlTransport>())
                                 .Do(GetRequest(Url("/v2/resource_instances")), nullptr, nullptr);
    EXPECT_FALSE(response);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), kTransportError);
    EXPECT_NE(error->message().find("certificate"), std::string::npos) << error->message();
  }
  {
    // A directory of hashed certificates serves as well.
    if (std::system("command -v openssl >/dev/null 2>&1") != 0) GTEST_SKIP() << "no openssl";
    fs::path certs = *dir_ / "certs";
    fs::create_directories(certs);
    fs::copy_file(CaFile(), certs / "emulator.pem", fs::copy_options::overwrite_existing);
    ASSERT_EQ(std::system(("openssl rehash " + certs.string() + " 2>/dev/null").c_str()), 0);
    ScopedEnv no_file("SSL_CERT_FILE", "");
    ScopedEnv dir("SSL_CERT_DIR", certs.string());
    auto [response, error] = Client(std::make_shared<CurlTransport>())
                                 .Do(GetRequest(Url("/v2/resource_instances")), nullptr, nullptr);
    // The service was reached: it wants a token.
    ASSERT_TRUE(response) << error->message();
    // A 401 proves that the TLS handshake succeeded and that the request reached the service
    // without a token.
    EXPECT_EQ(response->status, 401);
  }
}

// Each request goes straight through RoundTrip and must leave exactly one head on the wire, equal
// to DumpRequestOut's text. The set covers a fragment and an escaped query, an empty header value,
// a repeated header, PATCH, and a 70000-byte body whose full arrival the journal confirms.
TEST_F(EmulatorTest, TheDumpIsWhatGoesOnTheWire) {
  const std::vector<HttpRequest> requests = {
      {"GET",
       Url("/v2/resource_instances?account_id=a%20b&x=1#frag"),
       {{"Authorization", Bearer()}, {"Accept", "application/json"}},
       ""},
      {"POST",
       Url("/v2/resource_instances"),
       {{"Content-Type", "application/json"}, {"X-Empty", ""}, {"X-Twice", "1"}, {"X-Twice", "2"}},
       R"({"name":"n"})"},
      {"PATCH", Url("/v2/resource_instances/x"), {}, ""},
      {"DELETE", Url("/v2/resource_instances/x"), {{"Authorization", Bearer()}}, ""},
      {"POST", Url("/identity/token"), {}, std::string(70000, 'a')},
  };
  for (const auto& request : requests) {
    auto sent = transport_->RoundTrip(request);
    ASSERT_TRUE(sent.ok()) << sent.error().message();
    auto heads = transport_->SentHeads();
    ASSERT_EQ(heads.size(), 1u);
    auto dump = DumpRequestOut(request, false);
    ASSERT_TRUE(dump.ok());
    EXPECT_EQ(*dump, heads[0]);
    // And the body arrived whole.
    EXPECT_EQ(emulator_->Journal().back().body, request.body);
  }
}

// First, a POST redirected to the same host keeps its Authorization header. Second, localhost is a
// different host name for the same server, so the token is left out both on the wire and in the
// journal, and the service answers 401. Third, a plain-http target is refused, and the journal
// holds only the /redirect request.
TEST_F(EmulatorTest, RedirectsAreFollowedToHttpsOnlyAndKeepTokensOnTheFirstHost) {
  std::string target = Url("/v2/resource_instances");
  {
    auto [response, error] = client_.Do(
        PostRequest(Url("/redirect")).Query("to", target).Set("Authorization", Bearer()).Body("{}"),
        nullptr, nullptr);
    ASSERT_FALSE(error) << error->message();
    EXPECT_EQ(response->status, 200);
    auto journal = emulator_->Journal();
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[1].method, "GET");  // a POST answered with 302 continues as GET
    EXPECT_EQ(journal[1].headers.count("Authorization"), 1u);
  }
  {
    // Another host name for the same server: the token stays behind.
    emulator_->ClearJournal();
    std::string other =
        "https://localhost:" + std::to_string(emulator_->port()) + "/v2/resource_instances";
    auto [response, error] =
        client_.Do(GetRequest(Url("/redirect")).Query("to", other).Set("Authorization", Bearer()),
                   nullptr, nullptr);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 401);
    auto journal = emulator_->Journal();
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[1].headers.count("Authorization"), 0u);
    auto heads = transport_->SentHeads();
    ASSERT_EQ(heads.size(), 2u);
    EXPECT_EQ(heads[1].find("Authorization"), std::string::npos) << heads[1];
  }
  {
    // No redirect to plain http.
    emulator_->ClearJournal();
    std::string plain = "http://127.0.0.1:" + std::to_string(emulator_->port()) + "/v2/x";
    auto [response, error] =
        client_.Do(GetRequest(Url("/redirect")).Query("to", plain), nullptr, nullptr);
    EXPECT_FALSE(response);
    ASSERT_TRUE(error);
    EXPECT_NE(error->message().find("Protocol \"http\" not supported"), std::string::npos)
        << error->message();
    EXPECT_EQ(emulator_->Journal().size(), 1u);
  }
}

TEST_F(EmulatorTest, AtMostTenRedirects) {
  // chain(n) wraps the target in n /redirect hops, escaping each inner URL. chain(10) must still
  // succeed, and chain(11) fails with a message about redirects.
  auto chain = [](int hops) {
    std::string url = Url("/v2/resource_instances");
    for (int i = 0; i < hops; ++i) url = Url("/redirect?to=" + QueryEscape(url));
    return url;
  };
  auto [ok, ok_error] =
      client_.Do(GetRequest(chain(10)).Set("Authorization", Bearer()), nullptr, nullptr);
  ASSERT_FALSE(ok_error) << ok_error->message();
  EXPECT_EQ(ok->status, 200);

  auto [response, error] =
      client_.Do(GetRequest(chain(11)).Set("Authorization", Bearer()), nullptr, nullptr);
  EXPECT_FALSE(response);
  ASSERT_TRUE(error);
  EXPECT_NE(error->message().find("redirects"), std::string::npos) << error->message();
}

TEST_F(EmulatorTest, ConnectionFailuresAreTransportErrorsWithOnlyARequestDump) {
  std::ostringstream trace;
  // Colours are turned off so the trace text can be searched plainly. The logger and colours are
  // reset before the checks so later tests are not affected.
  sdk::terminal::SetColorsOff(true);
  sdk::trace::SetLogger(sdk::trace::NewStreamLogger(trace));
  Client traced(NewTraceLoggingTransport(transport_));

  std::string refused = "https://127.0.0.1:" + std::to_string(UnusedPort()) + "/v2/x";
  auto [r1, e1] = traced.Do(GetRequest(refused), nullptr, nullptr);
  EXPECT_FALSE(r1);
  ASSERT_TRUE(e1);
  // The error message begins with Get "<url>": followed by the transport's reason.
  EXPECT_EQ(e1->message().rfind("Get \"" + refused + "\": ", 0), 0u) << e1->message();

  // The injected fault makes this exchange end without a response.
  emulator_->InjectFault({"", "/v2/resource_instances", 0, "", "", 0, true, 1});
  auto [r2, e2] = traced.Do(GetRequest(Url("/v2/resource_instances")), nullptr, nullptr);
  EXPECT_FALSE(r2);
  EXPECT_TRUE(e2);

  sdk::trace::SetLogger(nullptr);
  sdk::terminal::SetColorsOff(false);
  std::string t = trace.str();
  // The trace holds both request lines but never "RESPONSE:", so a failed exchange is logged as a
  // request only.
  EXPECT_NE(t.find("GET /v2/x HTTP/1.1"), std::string::npos) << t;
  EXPECT_NE(t.find("GET /v2/resource_instances HTTP/1.1"), std::string::npos) << t;
  EXPECT_EQ(t.find("RESPONSE:"), std::string::npos) << t;
}

// A real token exchange followed by a call with the new access token must produce at least one
// traced response. The trace must contain neither the old or new refresh token, nor the access
// token, nor the Basic value. token_type still appears, so the body is traced with the tokens
// removed, not dropped whole.
TEST_F(EmulatorTest, TokensNeverReachTheTrace) {
  std::ostringstream trace;
  sdk::trace::SetLogger(sdk::trace::NewStreamLogger(trace));
  Client traced(NewTraceLoggingTransport(transport_));
  const std::string old_refresh = emulator_->refresh_token();

  sdk::json::Json tokens;
  JsonHolder<sdk::json::Json> holder(tokens);
  auto [response, error] = traced.Do(PostRequest(Url("/identity/token"))
                                         .Set("Authorization", "Basic enA6enA=")
                                         .Set("Accept", "application/json")
                                         .Field("grant_type", "refresh_token")
                                         .Field("refresh_token", old_refresh)
                                         .Field("response_type", "cloud_iam"),
                                     &holder, nullptr);
  ASSERT_FALSE(error) << error->message();
  std::string access = tokens.value("access_token", "");
  std::string refresh = tokens.value("refresh_token", "");
  ASSERT_FALSE(access.empty());
  ASSERT_FALSE(refresh.empty());

  auto [r2, e2] =
      traced.Do(GetRequest(Url("/v2/resource_instances")).Set("Authorization", "Bearer " + access),
                nullptr, nullptr);
  ASSERT_FALSE(e2) << e2->message();
  sdk::trace::SetLogger(nullptr);

  std::string t = trace.str();
  EXPECT_NE(t.find("RESPONSE:"), std::string::npos);
  for (const auto& secret : {old_refresh, access, refresh, std::string("enA6enA=")})
    EXPECT_EQ(t.find(secret), std::string::npos) << secret << "\n" << t;
  EXPECT_NE(t.find("\"token_type\":\"Bearer\""), std::string::npos) << t;
}

// Runs tinyproxy on a free loopback port for one test.
class TinyProxy {
 public:
  // The config listens on loopback only, at a port taken from UnusedPort. The child runs tinyproxy
  // in the foreground with -d so that the PID stays the proxy's, and it exits with 127 if exec
  // fails. The parent polls the port for up to 200 × 25 ms = 5 s.
  explicit TinyProxy(const fs::path& dir) : port_(UnusedPort()), log_(dir / "tinyproxy.log") {
    fs::path conf = dir / "tinyproxy.conf";
    std::ofstream(conf) << "Port " << port_ << "\nListen 127.0.0.1\nTimeout 60\nLogFile \""
                        << log_.string() << "\"\nLogLevel Info\nMaxClients 10\nAllow 127.0.0.1\n";
    pid_ = ::fork();
    if (pid_ == 0) {
      ::execlp("tinyproxy", "tinyproxy", "-d", "-c", conf.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    for (int i = 0; i < 200 && !Listening(port_); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  // SIGTERM stops the proxy, and waitpid reaps it so no zombie outlives the test.
  ~TinyProxy() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // ready() checks the port again, so a proxy that failed to start shows up as false.
  bool ready() const { return Listening(port_); }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Reads the whole log file, which holds the CONNECT lines the test searches for.
  std::string Log() const {
    std::ifstream in(log_);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

 private:
  int port_;
  fs::path log_;
  pid_t pid_ = -1;
};

TEST_F(EmulatorTest, ProxiesComeFromTheEnvironment) {
  if (std::system("command -v tinyproxy >/dev/null 2>&1") != 0) GTEST_SKIP() << "no tinyproxy";
  TinyProxy proxy(*dir_);
  ASSERT_TRUE(proxy.ready());
  const std::string dead = "http://127.0.0.1:" + std::to_string(UnusedPort());
  const std::string connect = "CONNECT 127.0.0.1:" + std::to_string(emulator_->port());
  auto get = [&] {
    return Client(std::make_shared<CurlTransport>())
        .Do(GetRequest(Url("/v2/resource_instances")).Set("Authorization", Bearer()), nullptr,
            nullptr);
  };
  // Both the lowercase and uppercase variable must carry the request through the proxy. The proxy
  // log must then show a CONNECT tunnel to the emulator's port.
  for (const char* variable : {"https_proxy", "HTTPS_PROXY"}) {
    ScopedEnv via(variable, proxy.url());
    auto [response, error] = get();
    ASSERT_FALSE(error) << variable << ": " << error->message();
    EXPECT_EQ(response->status, 200);
  }
  EXPECT_NE(proxy.Log().find(connect), std::string::npos) << proxy.Log();
  {
    // A proxy that is down shows that the setting is used ...
    ScopedEnv via("https_proxy", dead);
    EXPECT_TRUE(get().error);
    // ... and no_proxy takes the host past it.
    for (const char* variable : {"no_proxy", "NO_PROXY"}) {
      ScopedEnv bypass(variable, "127.0.0.1");
      auto [response, error] = get();
      EXPECT_FALSE(error) << variable << ": " << error->message();
    }
  }
}

TEST_F(EmulatorTest, InterruptEndsAHangingRequest) {
  // With this fault on the path, the child's request is expected to hang. Running it in a forked
  // child keeps the SIGINT away from the test runner.
  emulator_->InjectFault({"", "/v2/resource_instances", 0, "", "", 60000, false, 1});
  int before = emulator_->ConnectionCount();
  pid_t child = ::fork();
  if (child == 0) {
    Client(std::make_shared<CurlTransport>())
        .Do(GetRequest(Url("/v2/resource_instances")), nullptr, nullptr);
    ::_exit(0);
  }
  ASSERT_GT(child, 0);
  // Wait until the request is on its way (the server has its connection).
  for (int i = 0; i < 400 && emulator_->ConnectionCount() == before; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  ::kill(child, SIGINT);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The child must die from SIGINT rather than reach _exit(0), so the transport lets the signal
  // end the process.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  emulator_->ClearFaults();
}

}  // namespace
}  // namespace sdk::rest
