// The global catalog's entry of the service: its plans as "children", each
// with "geo_tags" and "overview_ui.en.display_name".
#pragma once

#include <string>

#include "tools/emulator/platform_state.h"
#include "tools/emulator/support.h"

namespace emulator {

Answer CatalogError(int status, const std::string& message);

// GET /api/v1/{id}; the plans are included with depth=1 or more.
Answer HandleCatalogEntry(PlatformState& state, const Call& call, const std::string& id);

}  // namespace emulator
