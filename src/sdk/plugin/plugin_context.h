// The session as the plugin sees it: the host configuration's settings (with
// environment overrides), the plugin configuration, and token renewal.
#pragma once

#include <string>

#include "sdk/base/result.h"
#include "sdk/plugin/plugin_config.h"

namespace sdk::plugin {

struct Account {
  std::string GUID;
  std::string Name;
  std::string Owner;
};

class PluginContext {
 public:
  virtual ~PluginContext() = default;
  virtual std::string Locale() = 0;
  virtual std::string Trace() = 0;         // env ARVCTL_TRACE/ZEPHRA_TRACE, else the file's
  virtual std::string ColorEnabled() = 0;  // env ARVCTL_COLOR/ZEPHRA_COLOR, else the file's
  virtual std::string APIEndpoint() = 0;
  virtual std::string IAMToken() = 0;  // "<type> <access token>"
  virtual std::string IAMEndpoint() = 0;
  virtual std::string IAMRefreshToken() = 0;
  virtual Account CurrentAccount() = 0;
  virtual std::string PluginDirectory() = 0;
  virtual sdk::plugin::PluginConfig& PluginConfig() = 0;
  // Exchanges the refresh token for new tokens, stores both in the host
  // configuration, and returns the new token text.
  virtual Result<std::string> RefreshIAMToken() = 0;
};

}  // namespace sdk::plugin
