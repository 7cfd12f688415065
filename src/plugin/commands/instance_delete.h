#pragma once

#include "plugin/commands/command_base.h"
#include "plugin/metadata/command_table.h"

namespace krest {

class DeleteInstance : public CommandBase {
 public:
  DeleteInstance() : CommandBase(DeleteInstanceRow()) {}
  sdk::Status Run(const std::vector<std::string>& args) override;
};

}  // namespace krest
