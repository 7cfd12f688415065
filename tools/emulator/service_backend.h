// The service's own backend: the dashboard record of one virtual server
// (`VServerDetails`, lower camel case keys), or a "message" answer for
// instances that the fixture marks, such as "FreePlanExpired".
#pragma once

#include "tools/emulator/platform_state.h"
#include "tools/emulator/support.h"

namespace emulator {

Answer BackendError(int status, const std::string& message, const std::string& code);

// GET /api/v2/dashboard?name=CRN
Answer HandleDashboard(PlatformState& state, const Call& call);

}  // namespace emulator
