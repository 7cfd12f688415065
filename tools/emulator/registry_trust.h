// A container registry's trust service and its token service. The root
// metadata of a repository's trust collection needs a registry token; without
// one the answer is 401 with a Bearer challenge naming the token service.
// Repositories with credentials in the fixture need Basic credentials at the
// token service; the others take any or none.
#pragma once

#include <string>

#include "tools/emulator/platform_state.h"
#include "tools/emulator/support.h"

namespace emulator {

// GET /v2/<repository>/_trust/tuf/root.json
Answer HandleRootMetadata(PlatformState& state, const Call& call, const std::string& repository);
// GET /token?service=...&scope=repository:<repository>:pull
Answer HandleRegistryToken(PlatformState& state, const Call& call);

}  // namespace emulator
