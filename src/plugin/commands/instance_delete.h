// instance-delete: removes one instance through the resource controller after
// a confirmation, and tells the user how to restore it or remove it for good.
// The status of the answer decides the outcome, also when the REST client
// reported an error for it: an instance that is already gone is a warning,
// not a failure.
#pragma once

#include <vector>

#include "plugin/commands/command_base.h"
#include "plugin/metadata/command_table.h"

namespace krest {

class DeleteInstance : public CommandBase {
 public:
  DeleteInstance() : CommandBase(DeleteInstanceRow()) {}
  sdk::Status Run(const std::vector<std::string>& args) override;
};

}  // namespace krest
