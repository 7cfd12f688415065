// HTTP/1.1 text of a request as the libcurl transport sends it and of a
// response as it was received, for the trace.
#pragma once

#include <string>

#include "sdk/base/result.h"
#include "sdk/rest/http.h"

namespace sdk::rest {

// Request line, Host line, the request's header lines in sending order, the
// Content-Length line libcurl adds, an empty line and (when `with_body`) the
// body. Fails when the URL cannot be sent.
Result<std::string> DumpRequestOut(const HttpRequest& request, bool with_body);

// Status line, header lines, an empty line and (when `with_body`) the body.
std::string DumpResponse(const Response& response, bool with_body);

}  // namespace sdk::rest
