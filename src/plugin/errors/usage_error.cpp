/*
 * Usage errors are sdk::Errors carrying the kUsageError kind, and IsUsageError tests for exactly
 * that kind.
 */
#include "plugin/errors/usage_error.h"

#include <utility>

namespace krest {

sdk::Error BuildErrorWithCause(std::string cause) {
  return sdk::Error(std::move(cause), std::string(kUsageError));
}

bool IsUsageError(const sdk::Error& error) { return error.Is(kUsageError); }

}  // namespace krest
