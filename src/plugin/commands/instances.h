/*
 * Declares the command that lists the instances with their server details and tags.
 */
#pragma once

#include "plugin/commands/command_base.h"
#include "plugin/metadata/command_table.h"

namespace krest {

class GetInstances : public CommandBase {
 public:
  GetInstances() : CommandBase(GetInstancesRow()) {}
  sdk::Status Run(const std::vector<std::string>& args) override;
};

}  // namespace krest
