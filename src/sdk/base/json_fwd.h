// The JSON value type by name only, for headers that pass values along without
// looking inside; code that builds or reads values includes sdk/base/json.h.
#pragma once

#include <nlohmann/json_fwd.hpp>

namespace sdk::json {

using Json = nlohmann::ordered_json;

}  // namespace sdk::json
