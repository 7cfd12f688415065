// Hides secrets in trace text before it is written.
#pragma once

#include <string>
#include <string_view>

namespace sdk::trace {

inline constexpr std::string_view kPrivateDataPlaceholder = "[PRIVATE DATA HIDDEN]";

// Three replacements, one after the other, each of every match:
// 1. header lines: at the start of a line, "Authorization" or a name beginning
//    with "X-Auth" (exact case) followed by ": " -- the rest of the line is
//    hidden;
// 2. parameters, any case: password, token, apikey or passcode, also inside a
//    longer name, followed by "=" -- everything up to the next "&" is hidden,
//    or up to the end of the text when no "&" follows;
// 3. JSON members, any case: a quoted name holding password, token or apikey
//    with no "_" after the word, ":", blanks, and a quoted value that ends at
//    the last quote before the next comma -- the value is hidden and the
//    member is written "name":"placeholder".
std::string Sanitize(std::string_view text);

}  // namespace sdk::trace
