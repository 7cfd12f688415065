#include "plugin/errors/usage_error.h"

#include <mutex>
#include <utility>

namespace krest {

namespace {

struct UsageErrorSlot {
  std::mutex mu;
  sdk::Error current{"invalid usage"};
};

UsageErrorSlot& Slot() {
  static UsageErrorSlot slot;
  return slot;
}

}  // namespace

sdk::Error BuildErrorWithCause(std::string cause) {
  sdk::Error error(std::move(cause));
  UsageErrorSlot& slot = Slot();
  std::lock_guard<std::mutex> lock(slot.mu);
  slot.current = error;
  return error;
}

sdk::Error CurrentUsageError() {
  UsageErrorSlot& slot = Slot();
  std::lock_guard<std::mutex> lock(slot.mu);
  return slot.current;
}

bool IsUsageError(const sdk::Error& error) { return error.SameAs(CurrentUsageError()); }

}  // namespace krest
