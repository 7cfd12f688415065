/*
 * Turns a Request into the HTTP request handed to the transport, then sorts the answer. Prepare
 * builds the request and fills in the default headers, plus JSON Accept and Content-Type. Do and
 * Prefetch both go through Prepare, so a prefetched request matches the one later sent. Do keeps
 * the received response in its result even when the status or a decode gives an error.
 */
#include "sdk/rest/client.h"

#include <set>

#include "sdk/rest/curl_transport.h"

namespace sdk::rest {

Client::Client(std::shared_ptr<Transport> transport)
    : transport_(transport ? std::move(transport) : DefaultTransport()) {}

Result<HttpRequest> Client::Prepare(const Request& request) const {
  auto built = request.Build();
  if (!built.ok()) return built.error();
  HttpRequest& http = built.value();

  // Default headers the request lacks (no value, or an empty first value)
  // replace whatever the request holds under that name.
  std::set<std::string> lacking;
  // Lacking names are collected first and all their lines erased before any default is added. For
  // example, lines {X-A: ""} with default X-A: 1 end as {X-A: 1}, not two lines.
  for (const auto& [name, value] : DefaultHeader) {
    if (HeaderGet(http.headers, name).empty()) lacking.insert(CanonicalHeaderKey(name));
  }
  std::erase_if(http.headers, [&](const auto& line) { return lacking.count(line.first) > 0; });
  for (const auto& [name, value] : DefaultHeader) {
    if (lacking.count(CanonicalHeaderKey(name))) HeaderAdd(http.headers, name, value);
  }
  if (HeaderGet(http.headers, "Accept").empty())
    HeaderSet(http.headers, "Accept", "application/json");
  if (HeaderGet(http.headers, "Content-Type").empty())
    HeaderSet(http.headers, "Content-Type", "application/json");
  return built;
}

void Client::Prefetch(const Request& request) const {
  // A request that fails to build is dropped here silently; Do reports the error when it builds it
  // again.
  if (request.ReadsStreams()) return;
  if (auto http = Prepare(request); http.ok()) transport_->Prefetch(*http);
}

DoResult Client::Do(const Request& request, Holder* success, Holder* error) const {
  auto http = Prepare(request);
  if (!http.ok()) return {std::nullopt, http.error()};
  auto sent = transport_->RoundTrip(*http);
  if (!sent.ok()) return {std::nullopt, sent.error()};
  DoResult result{std::move(sent.value()), Ok()};
  const Response& response = *result.response;

  if (response.status < 200 || response.status > 299) {
    // A non-empty body that the error holder decodes without error leaves result.error Ok. An
    // empty body or a failed decode gives ErrorResponse.
    if (!response.body.empty() && error && !error->Decode(response.body)) return result;
    result.error = ErrorResponse(response.status, response.body);
    return result;
  }
  // A failed decode of a 2xx body becomes the error, with the response still attached.
  if (success) result.error = success->Decode(response.body);
  return result;
}

Client NewClient() { return Client(); }

}  // namespace sdk::rest
