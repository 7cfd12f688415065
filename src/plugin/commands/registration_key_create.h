#pragma once

#include "plugin/commands/command_base.h"
#include "plugin/metadata/command_table.h"

namespace krest {

class RegistrationKeyCreate : public RegistrationCommandBase {
 public:
  RegistrationKeyCreate() : RegistrationCommandBase(RegistrationKeyCreateRow()) {}
  sdk::Status Run(const std::vector<std::string>& args) override;
};

}  // namespace krest
