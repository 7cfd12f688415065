// The session as the plugin sees it: the host configuration's settings (with
// environment overrides), the plugin configuration, and token renewal.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "sdk/base/result.h"
#include "sdk/configuration/read_writer.h"
#include "sdk/platform/env.h"
#include "sdk/plugin/plugin_config.h"

namespace sdk::plugin {

using Account = sdk::configuration::Account;

class PluginContext {
 public:
  virtual ~PluginContext() = default;
  virtual std::string Locale() = 0;
  virtual std::string Trace() = 0;         // env ARVCTL_TRACE/ZEPHRA_TRACE, else the file's
  virtual std::string ColorEnabled() = 0;  // env ARVCTL_COLOR/ZEPHRA_COLOR, else the file's
  // The host configuration's endpoint when it was last written by library
  // version 0.1.1 or later, else the Cloud Foundry companion file's "Target".
  virtual std::string APIEndpoint() = 0;
  bool HasAPIEndpoint() { return !APIEndpoint().empty(); }
  virtual std::string IAMToken() = 0;  // "<type> <access token>"
  virtual std::string IAMEndpoint() = 0;
  virtual std::string IAMRefreshToken() = 0;
  virtual Account CurrentAccount() = 0;
  virtual std::string PluginDirectory() = 0;
  virtual sdk::plugin::PluginConfig& PluginConfig() = 0;
  // Exchanges the refresh token for new tokens, stores both in the host
  // configuration, and returns the new token text. The exchange is never
  // traced.
  virtual Result<std::string> RefreshIAMToken() = 0;
};

struct ContextOptions {
  // The environment to read overrides from; the process's when null.
  const platform::Environment* env = nullptr;
  // Ends the run when the plugin configuration can be neither read nor created.
  FatalHandler plugin_config_fatal = DefaultFatalHandler;
};

// A context over `config` (host configuration reader) and the plugin
// directory. Its plugin configuration is config.json in that directory; no
// file is read yet.
std::unique_ptr<PluginContext> createPluginContext(
    std::string plugin_dir, std::unique_ptr<configuration::ReadWriter> config,
    ContextOptions options = {});

// Compares dotted versions position by position as decimal integers; a missing
// or non-numeric part counts as 0. Negative, zero or positive like strcmp.
int compareVersion(std::string_view a, std::string_view b);

}  // namespace sdk::plugin
