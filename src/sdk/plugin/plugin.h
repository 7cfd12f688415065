// The contract between the host CLI and a plugin: the metadata records the
// host reads from "SendMetadata", and the Plugin interface the start-up drives.
#pragma once

#include <string>
#include <vector>

#include "sdk/base/json.h"
#include "sdk/plugin/plugin_context.h"

namespace sdk::plugin {

struct VersionType {
  int Major = 0;
  int Minor = 0;
  int Build = 0;
};

struct Namespace {
  std::string ParentName;
  std::string Name;
  std::string Description;
  std::string Stage;
};

struct Flag {
  std::string Name;  // "long" or "s, long"
  std::string Description;
  bool HasValue = false;
  bool Hidden = false;
};

// A command as the host sees it.
struct Command {
  std::string Namespace;
  std::string Name;
  std::string Description;
  std::string Usage;
  std::vector<Flag> Flags;
};

struct PluginMetadata {
  std::string Name;
  VersionType Version;
  VersionType MinCliVersion;
  std::vector<Namespace> Namespaces;
  std::vector<Command> Commands;
  VersionType SDKVersion;
  bool DelegateBashCompletion = false;
};

// The version of this host-integration library.
inline constexpr VersionType kSDKVersion{0, 4, 0};

// The metadata as the host reads it: members in declaration order, aliases
// null, alias and stage empty, nothing hidden.
sdk::json::Json MetadataToJson(const PluginMetadata& metadata);

class Plugin {
 public:
  virtual ~Plugin() = default;
  virtual PluginMetadata GetMetadata() = 0;
  // The plugin's name (GetMetadata().Name), without building the metadata.
  virtual std::string Name() const = 0;
  // Runs one command line; returns the process's exit status.
  virtual int Run(PluginContext& context, const std::vector<std::string>& args) = 0;
};

}  // namespace sdk::plugin
