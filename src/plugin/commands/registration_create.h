/*
 * Declares the command built from CreateRegistrationRow, which the base class receives on
 * construction; Run does its work.
 */
#pragma once

#include "plugin/commands/command_base.h"
#include "plugin/metadata/command_table.h"

namespace krest {

class CreateRegistration : public CommandBase {
 public:
  CreateRegistration() : CommandBase(CreateRegistrationRow()) {}
  sdk::Status Run(const std::vector<std::string>& args) override;
};

}  // namespace krest
