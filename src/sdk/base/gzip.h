#pragma once

#include <string>
#include <string_view>

#include "sdk/base/result.h"

namespace sdk {

// Decompresses a gzip stream.
Result<std::string> Gunzip(std::string_view compressed);

}  // namespace sdk
