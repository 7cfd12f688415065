// The plugin object: the command table, the metadata sent to the host, and
// the run of one command line.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "plugin/metadata/command.h"
#include "plugin/metadata/metadata.h"
#include "sdk/plugin/plugin.h"

namespace krest {

// A row of the command table and the maker of its command, in the order the
// host lists them.
struct CommandEntry {
  const CommandRow& (*row)();
  std::unique_ptr<Command> (*make)();
};
const std::vector<CommandEntry>& CommandTable();

class KrestPlugin : public sdk::plugin::Plugin {
 public:
  // `user_locale`, read from the host configuration before anything else,
  // translates the metadata.
  explicit KrestPlugin(std::string user_locale);

  sdk::plugin::PluginMetadata GetMetadata() override;
  std::string Name() const override { return std::string(kNamespace); }
  int Run(sdk::plugin::PluginContext& context, const std::vector<std::string>& args) override;

 private:
  std::string user_locale_;
};

}  // namespace krest
