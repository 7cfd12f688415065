// Where the host CLI keeps its files. Every path is worked out anew on each
// call from the environment and the platform flavour; nothing is cached.
#pragma once

#include <string>
#include <string_view>

#include "sdk/platform/env.h"

namespace sdk::configuration {

using platform::Environment;
using platform::Flavour;

// ARVCTL_HOME/ZEPHRA_HOME when set, else the platform's home directory.
std::string HomeDir(const Environment& env = platform::ProcessEnv(),
                    Flavour flavour = platform::HostFlavour());
// ARVCTL_CONFIG_HOME when set; else ".arvctl" in the home directory if it
// exists, else ".zephra" there (whether or not it exists).
std::string ConfigDir(const Environment& env = platform::ProcessEnv(),
                      Flavour flavour = platform::HostFlavour());
std::string ConfigFilePath(const Environment& env = platform::ProcessEnv(),
                           Flavour flavour = platform::HostFlavour());
std::string PluginRepoDir(const Environment& env = platform::ProcessEnv(),
                          Flavour flavour = platform::HostFlavour());
std::string PluginDir(std::string_view plugin_name, const Environment& env = platform::ProcessEnv(),
                      Flavour flavour = platform::HostFlavour());
// The older companion file of the Cloud Foundry command line.
std::string CFConfigDir(const Environment& env = platform::ProcessEnv(),
                        Flavour flavour = platform::HostFlavour());
std::string CFConfigFilePath(const Environment& env = platform::ProcessEnv(),
                             Flavour flavour = platform::HostFlavour());

}  // namespace sdk::configuration
