// printf-style formatting for the UI and the trace. Verbs: %v (default textual
// form), %s, %d, %t, %T, %q, %x, %X, %c, %e, %f, %g with flags, width and
// precision, and %%. A directive without a value is rendered as %!v(MISSING),
// a value of the wrong kind as %!d(string=x), and values left over as
// %!(EXTRA type=value, ...), so a faulty format never fails.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sdk/base/value.h"

namespace sdk {

std::string FormatValues(std::string_view format, const std::vector<Value>& values);

template <class... Args>
std::string Sprintf(std::string_view format, const Args&... args) {
  return FormatValues(format, std::vector<Value>{Value(args)...});
}

// The values' default textual forms one after another, with a blank between two
// values when neither is a text (Print), or always separated by blanks (Sprintln
// without the line end).
std::string JoinPrint(const std::vector<Value>& values);
std::string JoinPrintln(const std::vector<Value>& values);

}  // namespace sdk
