// The usage error: the error a command returns when it was used wrongly. It is
// recognised by identity, so the error report can add the command's help to
// it and to nothing else.
#pragma once

#include <string>

#include "sdk/base/result.h"

namespace krest {

// Makes a new error whose message is `cause`, records it as the current usage
// error and returns it.
sdk::Error BuildErrorWithCause(std::string cause);

// The usage error made last; before any was made, one with the message
// "invalid usage".
sdk::Error CurrentUsageError();

// True when `error` is the usage error made last.
bool IsUsageError(const sdk::Error& error);

}  // namespace krest
