#include "plugin/utils/backend_call.h"

#include "sdk/rest/errors.h"

namespace krest {

std::string RecordMessage(const models::ErrorsResponse& record) {
  return record.Errors.empty() ? std::string() : record.Errors.front().Message;
}

sdk::Error ServiceError(int status, const std::string& message) {
  std::string kind(kServiceError);
  if (message == kFreePlanExpired) kind = kFreePlanExpired;
  if (message == kConcurrencyError) kind = kConcurrencyError;
  // The record comes from the server: a long message is cut in the text.
  return std::move(sdk::Error(sdk::rest::CutForMessage(message), kind, status).WithDetail(message));
}

}  // namespace krest
