#include <string>
#include <vector>

#include "plugin/krest_plugin.h"
#include "sdk/platform/standard_descriptors.h"
#include "sdk/plugin/start.h"

int main(int argc, char** argv) {
  // First of all, so that no file opened later takes the place of a closed
  // standard descriptor.
  const sdk::platform::ClosedStandardDescriptors closed =
      sdk::platform::OpenClosedStandardDescriptors();
  // The metadata is translated for the locale of the host configuration, read
  // once before anything else (this also creates a missing configuration).
  auto host_config = sdk::plugin::NewHostConfig();
  krest::KrestPlugin plugin(host_config->Locale());
  std::vector<std::string> args(argv + 1, argv + argc);
  const int status = sdk::plugin::StartWithArgs(plugin, args, std::move(host_config));
  return sdk::plugin::FinishStandardOutput(status, closed.out);
}
