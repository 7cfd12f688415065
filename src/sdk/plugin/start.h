// Program start-up: the answer to the host's metadata request and the run path.
#pragma once

#include <string>
#include <vector>

#include "sdk/plugin/plugin.h"

namespace sdk::plugin {

// Answers "SendMetadata" (exactly one argument) with the compact metadata JSON
// on standard output; hands every other argument list to the run path.
void StartWithArgs(Plugin& plugin, const std::vector<std::string>& args);

}  // namespace sdk::plugin
