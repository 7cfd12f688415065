// The parameters of a Bearer authentication challenge, as a registry's trust
// service sends it in its WWW-Authenticate header. Kept apart from the
// requests that use it so that it can be tested and fuzzed on its own.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace krest {

// The parameters of `header`, the first WWW-Authenticate value of an answer.
// The first "Bearer " is removed; the rest is split at the commas outside
// double quotes, where a backslash makes the next character literal and is
// dropped. Each element is "name=value" (a value in double quotes loses them)
// or a name alone with an empty value. Names are exact; the last of a
// repeated name wins.
std::map<std::string, std::string> ParseChallenge(std::string_view header);

}  // namespace krest
