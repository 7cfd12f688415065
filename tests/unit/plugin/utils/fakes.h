// Stand-ins for the session and the network, so the instance helpers can be
// tested without a platform: a plugin configuration in memory, a context that
// hands it out with a fixed token, and a client that sends through the real
// REST client to canned answers.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "plugin/utils/security/client.h"
#include "sdk/plugin/plugin_context.h"
#include "sdk/rest/client.h"

namespace krest::testing {

// The memory store of the SDK under the real typed getters; it records the
// keys written, in order, and fails the writes of the keys in `failing`
// (keeping the value, as a failed save of the file does).
class RecordingStore : public sdk::plugin::MemoryConfigStore {
 public:
  std::vector<std::string> writes;
  std::set<std::string> failing;

  sdk::Status Set(const std::string& key, const sdk::plugin::ConfigValue& value) override {
    writes.push_back(key);
    MemoryConfigStore::Set(key, value);
    if (failing.count(key)) return sdk::Error("disk full " + key);
    return sdk::Ok();
  }
};

class MemoryConfig : public sdk::plugin::PluginConfig {
 public:
  MemoryConfig()
      : PluginConfig(std::make_unique<RecordingStore>()),
        values(Store().values),
        writes(Store().writes),
        failing(Store().failing) {}

  std::map<std::string, sdk::plugin::ConfigValue>& values;
  std::vector<std::string>& writes;
  std::set<std::string>& failing;

 private:
  RecordingStore& Store() { return static_cast<RecordingStore&>(store()); }
};

class FakeContext : public sdk::plugin::PluginContext {
 public:
  MemoryConfig config;
  std::string token = "Bearer test-access-token";
  std::string api_endpoint;

  std::string Locale() override { return "en_US"; }
  std::string Trace() override { return ""; }
  std::string ColorEnabled() override { return "false"; }
  std::string APIEndpoint() override { return api_endpoint; }
  std::string IAMToken() override { return token; }
  std::string IAMEndpoint() override { return ""; }
  std::string IAMRefreshToken() override { return ""; }
  sdk::plugin::Account CurrentAccount() override { return {}; }
  std::string PluginDirectory() override { return ""; }
  sdk::plugin::PluginConfig& PluginConfig() override { return config; }
  sdk::Result<std::string> RefreshIAMToken() override { return token; }
};

// Answers requests by their full URL, in the order queued; records every
// request that reaches it. A URL with no answer left gets a 404.
class CannedTransport : public sdk::rest::Transport {
 public:
  std::map<std::string, std::deque<std::pair<int, std::string>>> answers;
  std::vector<sdk::rest::HttpRequest> sent;

  void Answer(const std::string& url, int status, std::string body) {
    answers[url].emplace_back(status, std::move(body));
  }

  sdk::Result<sdk::rest::Response> RoundTrip(const sdk::rest::HttpRequest& request) override {
    sent.push_back(request);
    sdk::rest::Response response;
    auto it = answers.find(request.url);
    if (it == answers.end() || it->second.empty()) {
      response.status = 404;
      response.body = "not found: " + request.url;
      return response;
    }
    response.status = it->second.front().first;
    response.body = std::move(it->second.front().second);
    it->second.pop_front();
    return response;
  }
};

class FakeClient : public Client {
 public:
  explicit FakeClient(std::shared_ptr<CannedTransport> canned = std::make_shared<CannedTransport>())
      : transport(std::move(canned)), rest_(transport) {}
  sdk::rest::DoResult Do(const sdk::rest::Request& request, sdk::rest::Holder* success,
                         sdk::rest::Holder* error) override {
    return rest_.Do(request, success, error);
  }
  std::shared_ptr<CannedTransport> transport;

 private:
  sdk::rest::Client rest_;
};

}  // namespace krest::testing
