// How a request goes on the wire: the URL libcurl is given, the Host line and
// request target it sends, and whether a body (with its Content-Length) is
// sent. The libcurl transport and the request dump both take these from here,
// so the trace shows what is actually sent.
#pragma once

#include <string>
#include <string_view>

#include "sdk/base/result.h"
#include "sdk/rest/http.h"

namespace sdk::rest {

struct WireTarget {
  std::string url;             // the URL as libcurl normalises it (no fragment)
  std::string scheme;          // "http" or "https"
  std::string host_header;     // host, and ":port" when not the scheme's default
  std::string request_target;  // path and query, such as "/v2/things?limit=10"
};

// Parses `url` with libcurl's own URL parser. Only http and https URLs are
// accepted, and no user name in the URL (credentials belong in a header, where
// the trace can hide them).
Result<WireTarget> ResolveTarget(std::string_view url);

// True when the request is sent with a body and a Content-Length line: it has
// a body, or its method is POST, PUT or PATCH (then "Content-Length: 0").
bool SendsBody(const HttpRequest& request);

}  // namespace sdk::rest
