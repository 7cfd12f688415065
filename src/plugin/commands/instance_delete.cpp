#include "plugin/commands/instance_delete.h"

namespace krest {

sdk::Status DeleteInstance::Run(const std::vector<std::string>& args) {
  (void)args;
  return sdk::Error("The command " + std::string(row_.name) + " is not available in this build.");
}

}  // namespace krest
