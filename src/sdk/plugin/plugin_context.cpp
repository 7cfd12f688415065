#include "sdk/plugin/plugin_context.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "sdk/configuration/env_table.h"
#include "sdk/plugin/iam_client.h"

namespace sdk::plugin {

namespace {

// The library version from which the host configuration carries the API
// endpoint itself; older ones kept it in the Cloud Foundry file.
constexpr std::string_view kAPIEndpointInConfigSince = "0.1.1";

class Context : public PluginContext {
 public:
  Context(std::string plugin_dir, std::unique_ptr<configuration::ReadWriter> config,
          ContextOptions options)
      : env_(options.env ? *options.env : platform::ProcessEnv()),
        config_(std::move(config)),
        cf_(config_->CFConfig()),
        plugin_config_(NewPluginConfig(platform::JoinPath(plugin_dir, "config.json"),
                                       std::move(options.plugin_config_fatal))),
        plugin_dir_(std::move(plugin_dir)) {}

  std::string Locale() override { return config_->Locale(); }

  std::string Trace() override {
    std::string v = configuration::EnvTrace.Get(env_);
    return v.empty() ? config_->Trace() : v;
  }

  std::string ColorEnabled() override {
    std::string v = configuration::EnvColor.Get(env_);
    return v.empty() ? config_->ColorEnabled() : v;
  }

  std::string APIEndpoint() override {
    if (compareVersion(config_->SDKVersion(), kAPIEndpointInConfigSince) >= 0)
      return config_->APIEndpoint();
    return cf_.APIEndpoint();
  }

  std::string IAMToken() override { return config_->IAMToken(); }
  std::string IAMEndpoint() override { return config_->IAMEndpoint(); }
  std::string IAMRefreshToken() override { return config_->IAMRefreshToken(); }
  Account CurrentAccount() override { return config_->CurrentAccount(); }
  std::string PluginDirectory() override { return plugin_dir_; }
  sdk::plugin::PluginConfig& PluginConfig() override { return *plugin_config_; }

  Result<std::string> RefreshIAMToken() override {
    std::string endpoint = env_.Get("IAM_ENDPOINT");
    if (endpoint.empty()) endpoint = config_->IAMEndpoint();
    if (endpoint.empty()) return Error("IAM endpoint is not set", kMissingIAMEndpoint);

    // The client's own transport sends without the trace, so tokens never
    // reach it, and follows no redirect.
    IAMClient client(DefaultIAMConfig(endpoint));
    auto token = client.GetToken(RefreshTokenRequest(config_->IAMRefreshToken()));
    if (!token) return token.error();

    std::string text = token->TokenType + " " + token->AccessToken;
    config_->SetIAMToken(text);
    config_->SetIAMRefreshToken(token->RefreshToken);
    return text;
  }

 private:
  const platform::Environment& env_;
  std::unique_ptr<configuration::ReadWriter> config_;
  configuration::CFReadWriter& cf_;
  std::unique_ptr<sdk::plugin::PluginConfig> plugin_config_;
  std::string plugin_dir_;
};

// A part read as a decimal integer; anything else counts as 0.
long long VersionPart(std::string_view part) {
  if (!part.empty() && part[0] == '+') part.remove_prefix(1);
  long long n = 0;
  auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), n);
  if (ec != std::errc() || end != part.data() + part.size() || part.empty()) return 0;
  return n;
}

std::vector<std::string_view> SplitDots(std::string_view s) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t dot = s.find('.', start);
    parts.push_back(s.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

}  // namespace

int compareVersion(std::string_view a, std::string_view b) {
  auto pa = SplitDots(a), pb = SplitDots(b);
  for (size_t i = 0; i < std::max(pa.size(), pb.size()); ++i) {
    long long x = i < pa.size() ? VersionPart(pa[i]) : 0;
    long long y = i < pb.size() ? VersionPart(pb[i]) : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

std::unique_ptr<PluginContext> createPluginContext(
    std::string plugin_dir, std::unique_ptr<configuration::ReadWriter> config,
    ContextOptions options) {
  return std::make_unique<Context>(std::move(plugin_dir), std::move(config), std::move(options));
}

}  // namespace sdk::plugin
