// The resource controller: paged instance listing, one instance, create,
// update and delete, and the account's resource groups. Error answers carry
// "message", "error_code" and "status_code".
#pragma once

#include <string>

#include "tools/emulator/platform_state.h"
#include "tools/emulator/support.h"

namespace emulator {

Answer ControllerError(int status, const std::string& code, const std::string& message);

Answer ListInstances(PlatformState& state, const Call& call);
Answer GetInstance(PlatformState& state, const std::string& id);
Answer CreateInstance(PlatformState& state, const Call& call);
Answer UpdateInstance(PlatformState& state, const Call& call, const std::string& id);
Answer DeleteInstance(PlatformState& state, const std::string& id);
Answer ListResourceGroups(PlatformState& state, const Call& call);

}  // namespace emulator
