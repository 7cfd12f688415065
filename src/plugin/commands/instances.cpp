#include "plugin/commands/instances.h"

namespace krest {

sdk::Status GetInstances::Run(const std::vector<std::string>& args) {
  (void)args;
  return sdk::Error("The command " + std::string(row_.name) + " is not available in this build.");
}

}  // namespace krest
