/*
 * Tests the HTTPS client that reaches the backends. ConfigureBackends writes six plugin config
 * keys in a fixed order and picks test or production service URLs by the context's API endpoint.
 * Non-empty environment variables override the service URLs, and the first failed write is
 * reported. Do sends a request only when its URL parses and has the https scheme, matched
 * regardless of case, and traces how the call ended. Fakes for the context, its config and the
 * transport let each test see the keys written and the requests that left the client, and a real
 * socket shows a plain HTTP URL never connects.
 */
#include "plugin/utils/security/https_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <set>
#include <sstream>
#include <vector>

#include "krest/settings.h"
#include "sdk/trace/logger.h"

namespace krest {
namespace {

using sdk::plugin::ConfigValue;
using sdk::plugin::Typed;

// A plugin configuration that records the order of writes and can fail them.
class FakeConfig : public sdk::plugin::PluginConfig {
 public:
  // Values live in an in-memory map. Only the string getters read it; the other typed getters
  // return default-constructed results.
  std::optional<ConfigValue> Get(const std::string& key) override {
    auto it = values.find(key);
    if (it == values.end()) return std::nullopt;
    return it->second;
  }
  ConfigValue GetWithDefault(const std::string& key, const ConfigValue& d) override {
    return Get(key).value_or(d);
  }
  bool Exists(const std::string& key) override { return values.count(key) > 0; }
  Typed<std::string> GetString(const std::string& key) override {
    return {values.count(key) ? values[key].get<std::string>() : "", {}};
  }
  Typed<std::string> GetStringWithDefault(const std::string& k, const std::string&) override {
    return GetString(k);
  }
  Typed<bool> GetBool(const std::string&) override { return {}; }
  Typed<bool> GetBoolWithDefault(const std::string&, bool) override { return {}; }
  Typed<std::int64_t> GetInt(const std::string&) override { return {}; }
  Typed<std::int64_t> GetIntWithDefault(const std::string&, std::int64_t) override { return {}; }
  Typed<double> GetFloat(const std::string&) override { return {}; }
  Typed<double> GetFloatWithDefault(const std::string&, double) override { return {}; }
  Typed<std::vector<ConfigValue>> GetSlice(const std::string&) override { return {}; }
  Typed<std::vector<std::string>> GetStringSlice(const std::string&) override { return {}; }
  Typed<std::vector<std::int64_t>> GetIntSlice(const std::string&) override { return {}; }
  Typed<std::vector<double>> GetFloatSlice(const std::string&) override { return {}; }
  Typed<std::map<std::string, ConfigValue>> GetStringMap(const std::string&) override { return {}; }
  Typed<std::map<std::string, std::string>> GetStringMapString(const std::string&) override {
    return {};
  }
  // The key is recorded and the value stored before failure is decided, so a failed write still
  // appears in writes and values. Its message ends with the key, which lets tests tell failures
  // apart.
  sdk::Status Set(const std::string& key, const ConfigValue& value) override {
    writes.push_back(key);
    values[key] = value;
    if (failing.count(key)) return sdk::Error("Unable to save plugin config: disk full " + key);
    return sdk::Ok();
  }
  sdk::Status Erase(const std::string& key) override {
    values.erase(key);
    return sdk::Ok();
  }

  std::map<std::string, ConfigValue> values;
  std::vector<std::string> writes;
  std::set<std::string> failing;
};

// Only the API endpoint and the plugin config vary; every other context value is empty.
class FakeContext : public sdk::plugin::PluginContext {
 public:
  std::string Locale() override { return "en_US"; }
  std::string Trace() override { return ""; }
  std::string ColorEnabled() override { return ""; }
  std::string APIEndpoint() override { return api_endpoint; }
  std::string IAMToken() override { return ""; }
  std::string IAMEndpoint() override { return ""; }
  std::string IAMRefreshToken() override { return ""; }
  sdk::plugin::Account CurrentAccount() override { return {}; }
  std::string PluginDirectory() override { return ""; }
  sdk::plugin::PluginConfig& PluginConfig() override { return config; }
  sdk::Result<std::string> RefreshIAMToken() override { return std::string(); }

  std::string api_endpoint;
  FakeConfig config;
};

// The order in which all six keys are expected to be written when no write fails.
const std::vector<std::string> kKeyOrder = {"broker_url",  "res_crtl_url",      "catalog_url",
                                            "tagging_url", "docker_notary_url", "arvreg_port"};

// Only the API host in the test domain selects test values; any other endpoint, even an empty one,
// gets production values. The hand-edited broker URL is overwritten, while the unrelated key is
// left alone.
TEST(ConfigureBackends, EndpointChoosesTestOrProductionValues) {
  const std::string test_endpoint = std::string("https://api.") + settings::kTestDomain;
  struct Case {
    std::string endpoint;
    bool test;
  };
  for (const auto& c : std::vector<Case>{
           {test_endpoint, true}, {"https://api.cloud.arvenna.example", false}, {"", false}}) {
    sdk::trace::NullLogger log;
    HTTPSClient client(log);
    FakeContext ctx;
    ctx.api_endpoint = c.endpoint;
    ctx.config.values["broker_url"] = "https://edited.by.hand";
    ctx.config.values["unrelated"] = 1;
    ASSERT_FALSE(client.ConfigureBackends(ctx, sdk::platform::MapEnvironment()));
    EXPECT_EQ(ctx.config.writes, kKeyOrder) << c.endpoint;
    auto& v = ctx.config.values;
    EXPECT_EQ(v["broker_url"], c.test ? settings::kTestBrokerUrl : settings::kProdBrokerUrl);
    EXPECT_EQ(v["res_crtl_url"], c.test ? settings::kTestResCtrlUrl : settings::kProdResCtrlUrl);
    EXPECT_EQ(v["catalog_url"], c.test ? settings::kTestCatalogUrl : settings::kProdCatalogUrl);
    EXPECT_EQ(v["tagging_url"], c.test ? settings::kTestTaggingUrl : settings::kProdTaggingUrl);
    EXPECT_EQ(v["docker_notary_url"], settings::kDockerNotaryUrl);
    // The port is the same string for both test and production.
    EXPECT_EQ(v["arvreg_port"], "4443");
    EXPECT_EQ(v["unrelated"], 1);
  }
}

TEST(ConfigureBackends, NonEmptyEnvironmentVariablesOverrideTheBuiltInValues) {
  sdk::trace::NullLogger log;
  HTTPSClient client(log);
  FakeContext ctx;
  // An empty variable counts as unset, so the resource controller URL keeps its built-in value. No
  // variable is given for the port.
  sdk::platform::MapEnvironment env({{"KREST_BROKER_URL", "https://127.0.0.1:1/b"},
                                     {"KREST_RES_CTRL_URL", ""},
                                     {"KREST_CATALOG_URL", "https://127.0.0.1:1/c"},
                                     {"KREST_TAGGING_URL", "https://127.0.0.1:1/t"},
                                     {"KREST_DOCKER_NOTARY_URL", "https://127.0.0.1:1/n"}});
  ASSERT_FALSE(client.ConfigureBackends(ctx, env));
  EXPECT_EQ(ctx.config.writes, kKeyOrder);
  auto& v = ctx.config.values;
  EXPECT_EQ(v["broker_url"], "https://127.0.0.1:1/b");
  EXPECT_EQ(v["res_crtl_url"], settings::kProdResCtrlUrl);  // empty: not an override
  EXPECT_EQ(v["catalog_url"], "https://127.0.0.1:1/c");
  EXPECT_EQ(v["tagging_url"], "https://127.0.0.1:1/t");
  EXPECT_EQ(v["docker_notary_url"], "https://127.0.0.1:1/n");
  EXPECT_EQ(v["arvreg_port"], "4443");
}

TEST(ConfigureBackends, SaveFailures) {
  struct Case {
    std::set<std::string> failing;
    std::vector<std::string> writes;
    std::string error;
  };
  // After the four service keys, a failure stops the writes. A failed docker_notary_url write
  // means arvreg_port is never attempted, and a failed port write comes last of all.
  const Case cases[] = {
      // All four service keys are attempted; the first failure is returned.
      {{"res_crtl_url", "tagging_url"},
       {"broker_url", "res_crtl_url", "catalog_url", "tagging_url"},
       "Unable to save plugin config: disk full res_crtl_url"},
      {{"docker_notary_url"},
       {"broker_url", "res_crtl_url", "catalog_url", "tagging_url", "docker_notary_url"},
       "Unable to save plugin config: disk full docker_notary_url"},
      {{"arvreg_port"}, kKeyOrder, "Unable to save plugin config: disk full arvreg_port"},
  };
  for (const auto& c : cases) {
    sdk::trace::NullLogger log;
    HTTPSClient client(log);
    FakeContext ctx;
    ctx.config.failing = c.failing;
    auto status = client.ConfigureBackends(ctx, sdk::platform::MapEnvironment());
    ASSERT_TRUE(status);
    EXPECT_EQ(status->message(), c.error);
    EXPECT_EQ(ctx.config.writes, c.writes);
  }
}

// Answers every request with a fixed status, or fails like a dead network.
class ScriptedTransport : public sdk::rest::Transport {
 public:
  // Each URL and body is recorded before answering, so tests see which requests reached the
  // transport. Status 0 makes it return an error with no response, like a refused connection.
  sdk::Result<sdk::rest::Response> RoundTrip(const sdk::rest::HttpRequest& r) override {
    urls.push_back(r.url);
    bodies.push_back(r.body);
    if (status == 0) return sdk::Error("Get \"" + r.url + "\": connection refused");
    sdk::rest::Response response;
    response.status = status;
    response.body = body;
    return response;
  }
  int status = 0;
  std::string body;
  std::vector<std::string> urls;
  std::vector<std::string> bodies;
};

// log_ and transport_ are declared before client_, so both are built before client_ is constructed
// from them.
class BackendDoTest : public ::testing::Test {
 protected:
  std::ostringstream trace_;
  std::shared_ptr<sdk::trace::PrinterCloser> log_ = sdk::trace::NewStreamLogger(trace_);
  std::shared_ptr<ScriptedTransport> transport_ = std::make_shared<ScriptedTransport>();
  HTTPSClient client_{*log_, transport_};
};

TEST_F(BackendDoTest, OnlyHttpsUrlsAreSent) {
  struct Case {
    std::string url;
    std::string error;
  };
  // The scheme in the message is whatever precedes "://", and it is empty when there is none.
  const Case cases[] = {
      {"http://127.0.0.1:9/v2/resource_instances", "Unsupported scheme: http"},
      {"127.0.0.1/v2/resource_instances", "Unsupported scheme: "},
      {"ftp://h/x", "Unsupported scheme: ftp"},
  };
  for (const auto& c : cases) {
    // The trace is cleared per case so it holds only that call's lines.
    trace_.str("");
    auto [response, error] = client_.Do(sdk::rest::GetRequest(c.url), nullptr, nullptr);
    EXPECT_FALSE(response);
    ASSERT_TRUE(error) << c.url;
    EXPECT_EQ(error->message(), c.error);
    EXPECT_EQ(trace_.str(), "helpers: Call backend\n");
  }
  // An unparsable URL is not sent either.
  auto [response, error] =
      client_.Do(sdk::rest::GetRequest("https://h/\x01").Query("a", "b"), nullptr, nullptr);
  // The control byte makes the URL unparsable. The empty urls list shows that none of the calls in
  // this test reached the transport.
  EXPECT_TRUE(error);
  EXPECT_TRUE(transport_->urls.empty());
}

TEST_F(BackendDoTest, TraceLinesTellHowTheCallEnded) {
  transport_->status = 201;
  transport_->body = "{}";
  // Upper-case HTTPS is accepted, so the scheme check ignores case.
  auto [r1, e1] = client_.Do(sdk::rest::PostRequest("HTTPS://h/x").Body("{}"), nullptr, nullptr);
  ASSERT_TRUE(r1);
  EXPECT_FALSE(e1);
  EXPECT_EQ(trace_.str(), "helpers: Call backend\nhelpers: rc=201\n");

  trace_.str("");
  transport_->status = 404;
  transport_->body = "missing";
  auto [r2, e2] = client_.Do(sdk::rest::GetRequest("https://h/x"), nullptr, nullptr);
  // A 404 yields both a response and an error built from the status and body. The error is traced
  // before the rc line.
  EXPECT_TRUE(r2 && e2);
  EXPECT_EQ(trace_.str(),
            "helpers: Call backend\n"
            "helpers: error returned: Error response from server. Status code: 404; message: "
            "missing\n"
            "helpers: rc=404\n");

  trace_.str("");
  // With no response, the trace ends with "Response is empty" instead of an rc line.
  transport_->status = 0;
  auto [r3, e3] = client_.Do(sdk::rest::GetRequest("https://h/x"), nullptr, nullptr);
  EXPECT_FALSE(r3);
  EXPECT_EQ(trace_.str(),
            "helpers: Call backend\n"
            "helpers: error returned: Get \"https://h/x\": connection refused\n"
            "helpers: Response is empty\n");
  // All three calls reached the transport.
  EXPECT_EQ(transport_->urls.size(), 3u);
}

TEST_F(BackendDoTest, MultipartBodyIsSentWhole) {
  transport_->status = 200;
  // The file part is sent as multipart. Finding the content between the part's blank line and its
  // CRLF shows the stream was read into the body whole.
  auto request = sdk::rest::PostRequest("https://h/upload")
                     .File("f", {"a.txt", std::make_shared<std::istringstream>("CONTENT"), ""});
  auto [response, error] = client_.Do(request, nullptr, nullptr);
  EXPECT_FALSE(error);
  ASSERT_EQ(transport_->bodies.size(), 1u);
  EXPECT_NE(transport_->bodies[0].find("\r\n\r\nCONTENT\r\n"), std::string::npos);
}

TEST(HTTPSClientNetwork, PlainHttpIsRefusedBeforeAnythingIsSent) {
  // A listener that would see any connection attempt.
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
  // Port 0 on loopback lets the system choose a free port, which getsockname reads back into addr.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  socklen_t len = sizeof addr;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);

  // Trace lines go to lines, and the global logger, which receives request dumps, goes to dumps.
  std::ostringstream lines, dumps;
  auto log = sdk::trace::NewStreamLogger(lines);
  sdk::trace::SetLogger(sdk::trace::NewStreamLogger(dumps));
  HTTPSClient client(*log);  // the real trace and libcurl transports
  std::string url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/v2/x";
  auto [response, error] = client.Do(sdk::rest::GetRequest(url), nullptr, nullptr);
  // The global logger is reset before any assertion can return early, so it never keeps writing to
  // this test's local stream.
  sdk::trace::SetLogger(nullptr);

  ASSERT_TRUE(error);
  EXPECT_EQ(error->message(), "Unsupported scheme: http");
  // The listener is non-blocking, so accept returns -1 at once when no connection is pending
  // instead of waiting.
  EXPECT_EQ(::accept(listener, nullptr, nullptr), -1);  // nobody connected
  ::close(listener);
  EXPECT_EQ(lines.str(), "helpers: Call backend\n");
  EXPECT_EQ(dumps.str(), "");  // not even a request dump
}

}  // namespace
}  // namespace krest
