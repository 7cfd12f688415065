// The tagging service: the tags attached to one CRN ("items" of {"name"}),
// or its "errors" answer.
#pragma once

#include <string>

#include "tools/emulator/platform_state.h"
#include "tools/emulator/support.h"

namespace emulator {

Answer TaggingError(int status, const std::string& code, const std::string& message);

// GET /v3/tags?attached_to=CRN
Answer HandleTags(PlatformState& state, const Call& call);

}  // namespace emulator
