// The HTTP messages that pass between the REST client and a transport, and the
// transport interface itself. A transport sends one request and returns the
// final response (redirects already followed); wrappers such as the trace
// transport sit between the client and the transport that does the sending.
// A transport may also be told of a request ahead of time (Prefetch), so that
// it is already on its way when the caller asks for it; the answer is still
// handed out by RoundTrip, in the caller's order.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "sdk/base/result.h"
#include "sdk/rest/header.h"

namespace sdk::rest {

// A request ready to send, as made by Request::Build.
struct HttpRequest {
  std::string method;  // never empty
  std::string url;
  HeaderLines headers;  // canonical names, in sending order
  std::string body;     // empty: no body

  bool operator==(const HttpRequest&) const = default;
};

struct Response {
  int status = 0;
  std::string status_line;  // as received, such as "HTTP/1.1 200 OK"
  // Canonical names; the values of one name in the order received.
  std::multimap<std::string, std::string, std::less<>> headers;
  std::string body;  // the whole body, already read
  // When the whole answer had arrived, if the transport received it before
  // the caller asked for it (a prefetched request); unset otherwise.
  std::optional<std::chrono::steady_clock::time_point> received;

  // The first value of the header, "" when absent.
  std::string Header(std::string_view name) const;
};

class Transport {
 public:
  virtual ~Transport() = default;
  // A transport failure (no connection, TLS, redirect policy) is an error; any
  // HTTP status is a response.
  virtual Result<Response> RoundTrip(const HttpRequest& request) = 0;
  // Sends `request` ahead of its RoundTrip, which then hands out the answer.
  // A transport that sends one request at a time ignores it.
  virtual void Prefetch(const HttpRequest& request) { (void)request; }
};

}  // namespace sdk::rest
