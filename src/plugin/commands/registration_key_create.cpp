#include "plugin/commands/registration_key_create.h"

namespace krest {

sdk::Status RegistrationKeyCreate::Run(const std::vector<std::string>& args) {
  (void)args;
  return sdk::Error("The command " + std::string(row_.name) + " is not available in this build.");
}

}  // namespace krest
