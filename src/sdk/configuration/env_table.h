// The host CLI's environment variables. Each setting is a short list of names;
// its value is that of the first variable that is set and not empty.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "sdk/platform/env.h"

namespace sdk::configuration {

class EnvVariable {
 public:
  constexpr explicit EnvVariable(std::string_view first, std::string_view second = {})
      : names_{first, second} {}

  // The value of the first of the names that is not empty, else "".
  std::string Get(const platform::Environment& env = platform::ProcessEnv()) const;
  std::string_view first_name() const { return names_[0]; }

 private:
  std::array<std::string_view, 2> names_;
};

inline constexpr EnvVariable EnvConfigDir{"ARVCTL_CONFIG_HOME"};
inline constexpr EnvVariable EnvConfigHome{"ARVCTL_HOME", "ZEPHRA_HOME"};
inline constexpr EnvVariable EnvTrace{"ARVCTL_TRACE", "ZEPHRA_TRACE"};
inline constexpr EnvVariable EnvColor{"ARVCTL_COLOR", "ZEPHRA_COLOR"};
inline constexpr EnvVariable EnvCLIName{"ARVCTL_CLI", "ZEPHRA_CLI"};
inline constexpr EnvVariable EnvPluginNamespace{"ARVCTL_PLUGIN_NAMESPACE",
                                                "ZEPHRA_PLUGIN_NAMESPACE"};
inline constexpr EnvVariable EnvVersionCheck{"ARVCTL_VERSION_CHECK", "ZEPHRA_VERSION_CHECK"};
inline constexpr EnvVariable EnvAnalytics{"ARVCTL_ANALYTICS", "ZEPHRA_ANALYTICS"};
inline constexpr EnvVariable EnvHTTPTimeout{"ARVCTL_HTTP_TIMEOUT", "ZEPHRA_HTTP_TIMEOUT"};
inline constexpr EnvVariable EnvAPIKey{"ARVCTL_API_KEY", "ZEPHRA_API_KEY"};

}  // namespace sdk::configuration
