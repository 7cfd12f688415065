#include <string>
#include <vector>

#include "plugin/errors/failure_report.h"
#include "plugin/krest_plugin.h"
#include "sdk/plugin/start.h"

int main(int argc, char** argv) {
  // The metadata is translated for the locale of the host configuration, read
  // once before anything else (this also creates a missing configuration).
  krest::SetUserLocale(sdk::plugin::ReadUserLocale());
  std::vector<std::string> args(argv + 1, argv + argc);
  krest::KrestPlugin plugin;
  sdk::plugin::StartWithArgs(plugin, args);
  // A printed failure report is a failure: it must not end with status 0.
  return krest::FailureReported() ? 1 : 0;
}
