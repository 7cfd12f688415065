#include <string>
#include <vector>

#include "plugin/krest_plugin.h"
#include "sdk/plugin/start.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  krest::KrestPlugin plugin;
  sdk::plugin::StartWithArgs(plugin, args);
  return 0;
}
