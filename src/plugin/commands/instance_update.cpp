#include "plugin/commands/instance_update.h"

namespace krest {

sdk::Status UpdateInstance::Run(const std::vector<std::string>& args) {
  (void)args;
  return sdk::Error("The command " + std::string(row_.name) + " is not available in this build.");
}

}  // namespace krest
