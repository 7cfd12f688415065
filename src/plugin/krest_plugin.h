// The plugin object: the command tables, the metadata sent to the host, and
// the dispatch of one command line.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "plugin/metadata/command.h"
#include "sdk/plugin/plugin.h"

namespace sdk::terminal {
class UI;
}
namespace sdk::trace {
class PrinterCloser;
}

namespace krest {

class HTTPSClient;

std::vector<std::unique_ptr<Command>> getCommands();
std::vector<std::unique_ptr<RegistrationCommand>> getRegistrationCommands();

// The locale read from the host configuration at program start; used only to
// translate the metadata.
void SetUserLocale(std::string locale);
const std::string& UserLocale();

class KrestPlugin : public sdk::plugin::Plugin {
 public:
  KrestPlugin();
  ~KrestPlugin() override;

  sdk::plugin::PluginMetadata GetMetadata() override;
  void Run(sdk::plugin::PluginContext& context, const std::vector<std::string>& args) override;

  // The UI, trace logger and backend client, prepared by the run path.
  struct Services;

 private:
  sdk::Status initializeGlobalsAndConfig(sdk::plugin::PluginContext& context);

  std::unique_ptr<Services> services_;
};

}  // namespace krest
