// The one way the process ends on an error it cannot go on from: what was
// written to standard output so far is flushed first, so that the message
// comes after it, then the message goes to standard error and the process
// ends with status 2.
#pragma once

#include <string_view>

#include "sdk/base/result.h"

namespace sdk {

// Writes "<message>" and a line end.
[[noreturn]] void Fatal(std::string_view message);
// Writes "<message>: <cause>" and a line end.
[[noreturn]] void Fatal(std::string_view message, const Error& cause);

}  // namespace sdk
