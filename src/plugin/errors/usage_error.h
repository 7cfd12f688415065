// The usage error: the error a command returns when it was used wrongly. It
// has a kind of its own, so the error report can add the command's help to it
// and to nothing else.
#pragma once

#include <string>
#include <string_view>

#include "sdk/base/result.h"

namespace krest {

inline constexpr std::string_view kUsageError = "UsageError";

// A usage error whose message is `cause`.
sdk::Error BuildErrorWithCause(std::string cause);

bool IsUsageError(const sdk::Error& error);

}  // namespace krest
