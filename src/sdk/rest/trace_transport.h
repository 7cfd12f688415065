// The transport that writes trace dumps: each request is dumped before it is
// handed to the wrapped transport, and each response after it arrives, both
// to the process-wide trace logger (sdk::trace::Logger()). A request that
// fails in the transport leaves its request dump and no response dump. With
// tracing off no dump is made at all. The libcurl transport follows redirects
// itself, so a redirected call shows the first request and the final response.
#pragma once

#include <memory>

#include "sdk/rest/http.h"

namespace sdk::rest {

class TraceLoggingTransport : public Transport {
 public:
  // No transport: DefaultTransport().
  explicit TraceLoggingTransport(std::shared_ptr<Transport> rt);
  Result<Response> RoundTrip(const HttpRequest& request) override;

 private:
  std::shared_ptr<Transport> rt_;
};

std::shared_ptr<Transport> NewTraceLoggingTransport(std::shared_ptr<Transport> rt = nullptr);

}  // namespace sdk::rest
