#include "plugin/commands/instance.h"

namespace krest {

sdk::Status GetInstance::Run(const std::vector<std::string>& args) {
  (void)args;
  return sdk::Error("The command " + std::string(row_.name) + " is not available in this build.");
}

}  // namespace krest
