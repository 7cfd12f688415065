#include "sdk/plugin/plugin_context.h"

#include <signal.h>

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

// Holds back the signals that end a run from the terminal or the system until
// it goes, so that an interrupt during renewal ends the run only after the new
// tokens are saved.
class DeferredSignals {
 public:
  DeferredSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&set, sig);
    blocked_ = ::pthread_sigmask(SIG_BLOCK, &set, &saved_) == 0;
  }
  ~DeferredSignals() {
    if (blocked_) ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
  }
  DeferredSignals(const DeferredSignals&) = delete;
  DeferredSignals& operator=(const DeferredSignals&) = delete;

 private:
  sigset_t saved_;
  bool blocked_ = false;
};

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
    DeferredSignals deferred;
    // The identity service spends the refresh token as it answers: the file
    // is locked and known to be writable before we ask, and the answer is
    // saved at once, both tokens in one write.
    return config_->RenewTokens(
        [&client](const std::string& refresh) -> Result<configuration::RenewedTokens> {
          auto token = client.GetToken(RefreshTokenRequest(refresh));
          if (!token) return token.error();
          return configuration::RenewedTokens{token->TokenType + " " + token->AccessToken,
                                              token->RefreshToken};
        });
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
