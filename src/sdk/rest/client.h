// The REST client: sends a Request through a transport, sorts the response into
// success (status 200 to 299) or failure, and hands the body to the caller's
// holder. Do returns a DoResult: the response when one was received (its
// status, headers and body are always readable) and the error, if any.
//   auto [response, error] = client.Do(request, &success, &failure);
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "sdk/base/result.h"
#include "sdk/rest/errors.h"
#include "sdk/rest/header.h"
#include "sdk/rest/holder.h"
#include "sdk/rest/http.h"
#include "sdk/rest/request.h"

namespace sdk::rest {

struct DoResult {
  std::optional<Response> response;
  Status error;
};

class Client {
 public:
  // No transport: the process's default transport (DefaultTransport()).
  explicit Client(std::shared_ptr<Transport> transport = nullptr);

  // Builds and sends the request. A 2xx body goes to `success` (not read when
  // it is null); any other status is an ErrorResponse unless `error` takes the
  // (non-empty) body, in which case no error is returned and the caller learns
  // of the failure from the status and the holder.
  DoResult Do(const Request& request, Holder* success, Holder* error) const;

  // Hands the request, built as Do would send it, to the transport ahead of
  // the Do that will ask for its answer. Requests that read streams are not
  // announced: their body can be read only once, when Do builds it.
  void Prefetch(const Request& request) const;

  // Headers added to every request that lacks them.
  HeaderLines DefaultHeader;

 private:
  // The request as it goes to the transport: built, with the default headers.
  Result<HttpRequest> Prepare(const Request& request) const;

  std::shared_ptr<Transport> transport_;
};

// A client over the default transport, with no default headers.
Client NewClient();

}  // namespace sdk::rest
