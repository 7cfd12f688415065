/*
 * Renders requests and responses as HTTP/1.1 text for trace dumps. The request target and the Host
 * value come from the resolved URL, header lines keep their stored order, and a Content-Length
 * line is added when the request sends a body without one.
 */
#include "sdk/rest/http_dump.h"

#include "sdk/rest/wire.h"

namespace sdk::rest {

namespace {

void AppendHeader(std::string& out, const std::string& name, const std::string& value) {
  // libcurl sends a header with an empty value as "Name:".
  out += value.empty() ? name + ":\r\n" : name + ": " + value + "\r\n";
}

}  // namespace

Result<std::string> DumpRequestOut(const HttpRequest& request, bool with_body) {
  auto target = ResolveTarget(request.url);
  if (!target.ok()) return target.error();
  std::string out = request.method + " " + target->request_target + " HTTP/1.1\r\n";
  // A Host header set by the caller is printed in its place among the header lines instead, so
  // only one Host line appears.
  if (!HeaderHas(request.headers, "Host")) out += "Host: " + target->host_header + "\r\n";
  for (const auto& [name, value] : request.headers) AppendHeader(out, name, value);
  if (SendsBody(request) && !HeaderHas(request.headers, "Content-Length"))
    out += "Content-Length: " + std::to_string(request.body.size()) + "\r\n";
  out += "\r\n";
  if (with_body) out += request.body;
  return out;
}

std::string DumpResponse(const Response& response, bool with_body) {
  // Without a received status line, a minimal one is rebuilt from the code: status 404 gives
  // "HTTP/1.1 404" with no reason phrase.
  std::string out = response.status_line.empty()
                        ? "HTTP/1.1 " + std::to_string(response.status) + "\r\n"
                        : response.status_line + "\r\n";
  for (const auto& [name, value] : response.headers) AppendHeader(out, name, value);
  out += "\r\n";
  if (with_body) out += response.body;
  return out;
}

}  // namespace sdk::rest
