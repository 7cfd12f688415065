// The identity service's token exchange: a refresh token, sent with the host
// CLI's Basic client credentials in a form body, becomes a new access token
// and a new refresh token. Each refresh token works once.
#pragma once

#include "tools/emulator/platform_state.h"
#include "tools/emulator/support.h"

namespace emulator {

// POST /identity/token
Answer HandleIdentityToken(PlatformState& state, const Call& call);

}  // namespace emulator
