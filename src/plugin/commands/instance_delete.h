#pragma once

#include "plugin/commands/command_base.h"
#include "plugin/metadata/command_table.h"

namespace krest {

class DeleteInstance : public InstanceCommandBase {
 public:
  DeleteInstance() : InstanceCommandBase(DeleteInstanceRow()) {}
  sdk::Status Run(const std::vector<std::string>& args) override;
};

}  // namespace krest
