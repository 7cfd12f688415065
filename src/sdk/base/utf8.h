#pragma once

#include <cstdint>
#include <string>

namespace sdk {

// Appends the UTF-8 encoding of a code point.
void AppendUtf8(std::string& out, std::uint32_t cp);

}  // namespace sdk
