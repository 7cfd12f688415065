#include "plugin/utils/backend_call.h"

namespace krest {

std::string RecordMessage(const models::ErrorsResponse& record) {
  return record.Errors.empty() ? std::string() : record.Errors.front().Message;
}

sdk::Error ServiceError(int status, const std::string& message) {
  std::string kind(kServiceError);
  if (message == kFreePlanExpired) kind = kFreePlanExpired;
  if (message == kConcurrencyError) kind = kConcurrencyError;
  return std::move(sdk::Error(message, kind, status).WithDetail(message));
}

}  // namespace krest
