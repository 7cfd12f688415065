/*
 * Works out the host CLI's directories and files from environment overrides and the platform
 * flavour. Each config path is joined onto ConfigDir, which in turn falls back to HomeDir, so one
 * override moves every derived path. Each call reads the environment and the filesystem again.
 */
#include "sdk/configuration/paths.h"

#include "sdk/configuration/env_table.h"
#include "sdk/platform/files.h"

namespace sdk::configuration {

using platform::JoinPath;

std::string HomeDir(const Environment& env, Flavour flavour) {
  std::string home = EnvConfigHome.Get(env);
  if (!home.empty()) return home;
  return platform::UserHomeDir(env, flavour);
}

std::string ConfigDir(const Environment& env, Flavour flavour) {
  // When this override is set, HomeDir is never consulted, so ARVCTL_HOME and ZEPHRA_HOME then
  // have no effect on config paths.
  std::string dir = EnvConfigDir.Get(env);
  if (!dir.empty()) return dir;
  std::string home = HomeDir(env, flavour);
  std::string current = JoinPath(home, ".arvctl", flavour);
  // Only .arvctl is checked on disk; when neither directory exists, the result names .zephra.
  if (platform::FileExists(current)) return current;
  return JoinPath(home, ".zephra", flavour);
}

std::string ConfigFilePath(const Environment& env, Flavour flavour) {
  return JoinPath(ConfigDir(env, flavour), "config.json", flavour);
}

std::string PluginRepoDir(const Environment& env, Flavour flavour) {
  return JoinPath(ConfigDir(env, flavour), "plugins", flavour);
}

std::string PluginDir(std::string_view plugin_name, const Environment& env, Flavour flavour) {
  return JoinPath(PluginRepoDir(env, flavour), plugin_name, flavour);
}

std::string CFConfigDir(const Environment& env, Flavour flavour) {
  return JoinPath(ConfigDir(env, flavour), ".cf", flavour);
}

std::string CFConfigFilePath(const Environment& env, Flavour flavour) {
  return JoinPath(CFConfigDir(env, flavour), "config.json", flavour);
}

}  // namespace sdk::configuration
