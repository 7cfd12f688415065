// Sends each request to the emulated service that owns its path. Every
// service route needs an access token issued by the identity service; the
// token routes and the test helpers do not.
#pragma once

#include "tools/emulator/platform_state.h"
#include "tools/emulator/support.h"

namespace emulator {

Answer Route(PlatformState& state, const Call& call);

}  // namespace emulator
