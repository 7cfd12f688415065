// Stand-ins for the session and the network, so the instance helpers can be
// tested without a platform: a plugin configuration in memory, a context that
// hands it out with a fixed token, and a client that sends through the real
// REST client to canned answers.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "plugin/utils/security/client.h"
#include "sdk/plugin/plugin_context.h"
#include "sdk/rest/client.h"

namespace krest::testing {

// Only the string lookups read the stored map. Every other typed getter returns an empty or
// default value whatever is stored, so fakes for those types need no setup.
class MemoryConfig : public sdk::plugin::PluginConfig {
 public:
  // Public so tests can fill or replace the whole configuration in one assignment, as HelperTest's
  // SetUp does.
  std::map<std::string, sdk::plugin::ConfigValue> values;

  std::optional<sdk::plugin::ConfigValue> Get(const std::string& key) override {
    auto it = values.find(key);
    // A stored null counts as absent here, but Exists still reports the key.
    if (it == values.end() || it->second.is_null()) return std::nullopt;
    return it->second;
  }
  sdk::plugin::ConfigValue GetWithDefault(const std::string& key,
                                          const sdk::plugin::ConfigValue& d) override {
    return Get(key).value_or(d);
  }
  bool Exists(const std::string& key) override { return values.count(key) > 0; }
  // A non-string value gives an empty string plus a type error; tests store arrays to trigger it
  // and match only the "plugin config: invalid type" prefix.
  sdk::plugin::Typed<std::string> GetString(const std::string& key) override {
    auto value = Get(key);
    // An absent key gives an empty value with no error.
    if (!value) return {};
    if (!value->is_string()) {
      return {"", sdk::Error("plugin config: invalid type of value for key '" + key +
                                 "', expected type string, but got number",
                             "PluginConfigInvalidTypeError")};
    }
    return {value->get<std::string>(), std::nullopt};
  }
  sdk::plugin::Typed<std::string> GetStringWithDefault(const std::string& key,
                                                       const std::string& d) override {
    // This tests Exists rather than Get. So a key stored as null goes to GetString and yields an
    // empty string, not d: for example, "a" holding null with d "x" gives "".
    return Exists(key) ? GetString(key) : sdk::plugin::Typed<std::string>{d, std::nullopt};
  }
  sdk::plugin::Typed<bool> GetBool(const std::string&) override { return {}; }
  sdk::plugin::Typed<bool> GetBoolWithDefault(const std::string&, bool d) override {
    return {d, std::nullopt};
  }
  sdk::plugin::Typed<std::int64_t> GetInt(const std::string&) override { return {}; }
  sdk::plugin::Typed<std::int64_t> GetIntWithDefault(const std::string&, std::int64_t d) override {
    return {d, std::nullopt};
  }
  sdk::plugin::Typed<double> GetFloat(const std::string&) override { return {}; }
  sdk::plugin::Typed<double> GetFloatWithDefault(const std::string&, double d) override {
    return {d, std::nullopt};
  }
  sdk::plugin::Typed<std::vector<sdk::plugin::ConfigValue>> GetSlice(const std::string&) override {
    return {};
  }
  sdk::plugin::Typed<std::vector<std::string>> GetStringSlice(const std::string&) override {
    return {};
  }
  sdk::plugin::Typed<std::vector<std::int64_t>> GetIntSlice(const std::string&) override {
    return {};
  }
  sdk::plugin::Typed<std::vector<double>> GetFloatSlice(const std::string&) override { return {}; }
  sdk::plugin::Typed<std::map<std::string, sdk::plugin::ConfigValue>> GetStringMap(
      const std::string&) override {
    return {};
  }
  sdk::plugin::Typed<std::map<std::string, std::string>> GetStringMapString(
      const std::string&) override {
    return {};
  }
  // Set overwrites any earlier value, and Erase of a missing key does nothing and still reports
  // success.
  sdk::Status Set(const std::string& key, const sdk::plugin::ConfigValue& value) override {
    values[key] = value;
    return sdk::Ok();
  }
  sdk::Status Erase(const std::string& key) override {
    values.erase(key);
    return sdk::Ok();
  }
};

class FakeContext : public sdk::plugin::PluginContext {
 public:
  MemoryConfig config;
  // The value already carries the "Bearer " prefix and is used as it stands; helper tests expect
  // exactly this text in the Authorization header.
  std::string token = "Bearer test-access-token";

  std::string Locale() override { return "en_US"; }
  std::string Trace() override { return ""; }
  std::string ColorEnabled() override { return "false"; }
  std::string APIEndpoint() override { return ""; }
  std::string IAMToken() override { return token; }
  std::string IAMEndpoint() override { return ""; }
  std::string IAMRefreshToken() override { return ""; }
  sdk::plugin::Account CurrentAccount() override { return {}; }
  std::string PluginDirectory() override { return ""; }
  sdk::plugin::PluginConfig& PluginConfig() override { return config; }
  // Refreshing never fails and returns the same token, so a retry after refresh sends an identical
  // header.
  sdk::Result<std::string> RefreshIAMToken() override { return token; }
};

// Answers requests by their full URL, in the order queued; records every
// request that reaches it. A URL with no answer left gets a 404.
class CannedTransport : public sdk::rest::Transport {
 public:
  // Keys are full URLs including the query, so the same path with another query has its own queue.
  std::map<std::string, std::deque<std::pair<int, std::string>>> answers;
  // Every request is recorded, including those answered with 404, so tests can count calls or
  // prove that none were made.
  std::vector<sdk::rest::HttpRequest> sent;

  // Queuing several answers for one URL scripts successive calls, which are answered first in,
  // first out.
  void Answer(const std::string& url, int status, std::string body) {
    answers[url].emplace_back(status, std::move(body));
  }

  sdk::Result<sdk::rest::Response> RoundTrip(const sdk::rest::HttpRequest& request) override {
    sent.push_back(request);
    sdk::rest::Response response;
    auto it = answers.find(request.url);
    // A missing or exhausted URL never makes RoundTrip fail; it returns a 404 whose body names the
    // URL.
    if (it == answers.end() || it->second.empty()) {
      response.status = 404;
      response.body = "not found: " + request.url;
      return response;
    }
    response.status = it->second.front().first;
    // The body is moved out and the entry popped, so each queued answer is used exactly once.
    response.body = std::move(it->second.front().second);
    it->second.pop_front();
    return response;
  }
};

// Requests go through a real sdk::rest::Client over the CannedTransport, so URL building, headers
// and response decoding are the production code; only the network is replaced.
class FakeClient : public Client {
 public:
  explicit FakeClient(std::shared_ptr<CannedTransport> canned = std::make_shared<CannedTransport>())
      : transport(std::move(canned)), rest_(transport) {}
  sdk::rest::DoResult Do(const sdk::rest::Request& request, sdk::rest::Holder* success,
                         sdk::rest::Holder* error) override {
    return rest_.Do(request, success, error);
  }
  // Public so tests can queue answers and read the sent requests after the client has been shared.
  std::shared_ptr<CannedTransport> transport;

 private:
  sdk::rest::Client rest_;
};

}  // namespace krest::testing
