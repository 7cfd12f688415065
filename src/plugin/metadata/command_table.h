// The rows of the command table: names, aliases, usage lines and flags.
#pragma once

#include "plugin/metadata/metadata.h"

namespace krest {

const CommandRow& CreateInstanceRow();
const CommandRow& GetInstanceRow();
const CommandRow& GetInstancesRow();
const CommandRow& DeleteInstanceRow();
const CommandRow& UpdateInstanceRow();
const CommandRow& CreateRegistrationRow();
const CommandRow& RegistrationKeyCreateRow();

}  // namespace krest
