#pragma once

#include "plugin/commands/command_base.h"
#include "plugin/metadata/command_table.h"

namespace krest {

class UpdateInstance : public InstanceCommandBase {
 public:
  UpdateInstance() : InstanceCommandBase(UpdateInstanceRow()) {}
  sdk::Status Run(const std::vector<std::string>& args) override;
};

}  // namespace krest
