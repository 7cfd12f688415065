// The typed backend call: sends a request with the session's login token,
// decodes a success into T and a failing answer into the service's error
// record, and turns that record into an error value. Callers branch on the
// error's kind, never on its text.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>

#include "plugin/models/err_response.h"
#include "plugin/models/tags.h"
#include "plugin/session.h"
#include "plugin/utils/security/client.h"
#include "sdk/base/result.h"
#include "sdk/plugin/plugin_context.h"
#include "sdk/rest/holder.h"
#include "sdk/rest/request.h"

namespace krest {

// A failing answer that carried an error record: code() is the HTTP status,
// message() and detail() the record's message (possibly empty).
inline constexpr std::string_view kServiceError = "ServiceError";
// Two messages of the service backend that let an instance still be shown.
inline constexpr std::string_view kFreePlanExpired = "FreePlanExpired";
inline constexpr std::string_view kConcurrencyError = "ConcurrencyError";

// The message a service's error record carries.
inline const std::string& RecordMessage(const models::ErrResponse& record) {
  return record.Message;
}
std::string RecordMessage(const models::ErrorsResponse& record);

// The error for a failing answer with `status` whose record said `message`.
sdk::Error ServiceError(int status, const std::string& message);

// Sends `request` (Authorization set from the session's context) and returns
// the decoded success, the REST client's error, or a ServiceError. With
// ErrorRecord void a failing answer is the REST client's ErrorResponse, which
// carries the status and the body as received.
// Announces `request` (Authorization set as CallBackend sets it) to the
// session's client, so that a later CallBackend of it finds its answer on the
// way.
inline void PrefetchBackend(Session& session, sdk::rest::Request request) {
  request.Set("Authorization", session.context().IAMToken());
  session.client().Prefetch(request);
}

template <class T, class ErrorRecord = models::ErrResponse>
sdk::Result<T> CallBackend(Session& session, sdk::rest::Request request) {
  request.Set("Authorization", session.context().IAMToken());
  T value{};
  sdk::rest::JsonHolder<T> success(value);
  if constexpr (std::is_void_v<ErrorRecord>) {
    auto result = session.client().Do(request, &success, nullptr);
    if (result.error) return *result.error;
  } else {
    ErrorRecord record{};
    sdk::rest::JsonHolder<ErrorRecord> failure(record);
    auto result = session.client().Do(request, &success, &failure);
    if (result.error) return *result.error;
    if (result.response && (result.response->status < 200 || result.response->status > 299)) {
      return ServiceError(result.response->status, RecordMessage(record));
    }
  }
  return value;
}

}  // namespace krest
