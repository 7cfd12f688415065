// The transport that writes trace dumps: each request is dumped before it is
// handed to the wrapped transport, and each response after it arrives, both
// to the process-wide trace logger (sdk::trace::Logger()). A request that
// fails in the transport leaves its request dump and no response dump. With
// tracing off no dump is made at all. The libcurl transport follows redirects
// itself, so a redirected call shows the first request and the final response.
// A request announced ahead (Prefetch) is dumped when it is asked for, so the
// dumps keep the caller's order; its times count from the announcement, and
// its end is when the answer arrived, not when it was asked for.
#pragma once

#include <chrono>
#include <list>
#include <memory>

#include "sdk/rest/http.h"

namespace sdk::rest {

class TraceLoggingTransport : public Transport {
 public:
  // No transport: DefaultTransport().
  explicit TraceLoggingTransport(std::shared_ptr<Transport> rt);
  Result<Response> RoundTrip(const HttpRequest& request) override;
  void Prefetch(const HttpRequest& request) override;

 private:
  struct Announced {
    HttpRequest request;
    std::chrono::system_clock::time_point start;
    std::chrono::steady_clock::time_point start_steady;
  };

  std::shared_ptr<Transport> rt_;
  std::list<Announced> announced_;
};

std::shared_ptr<Transport> NewTraceLoggingTransport(std::shared_ptr<Transport> rt = nullptr);

}  // namespace sdk::rest
