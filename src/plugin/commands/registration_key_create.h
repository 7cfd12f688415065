/*
 * Declares the command built from RegistrationKeyCreateRow, which the base class receives on
 * construction; Run does its work.
 */
#pragma once

#include "plugin/commands/command_base.h"
#include "plugin/metadata/command_table.h"

namespace krest {

class RegistrationKeyCreate : public CommandBase {
 public:
  RegistrationKeyCreate() : CommandBase(RegistrationKeyCreateRow()) {}
  sdk::Status Run(const std::vector<std::string>& args) override;
};

}  // namespace krest
