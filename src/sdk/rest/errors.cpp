#include "sdk/rest/errors.h"

#include "sdk/base/format.h"
#include "sdk/trace/sanitize.h"

namespace sdk::rest {

Error ErrorResponse(int status_code, std::string message) {
  std::string text = Sprintf("Error response from server. Status code: %v; message: %v",
                             status_code, sdk::trace::Sanitize(message));
  return Error(std::move(text), kErrorResponse, status_code).WithDetail(std::move(message));
}

bool IsErrorResponse(const Error& error) { return error.Is(kErrorResponse); }

Error ErrEmptyResponseBody() { return Error("empty response body", kEmptyResponseBody); }

Error ErrUnsupportedScheme(const std::string& scheme) {
  return Error("Unsupported scheme: " + scheme, kUnsupportedScheme);
}

}  // namespace sdk::rest
