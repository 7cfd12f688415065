/*
 * Turns a request URL into the pieces that go on the wire. libcurl parses it, then the scheme and
 * user info are checked and the fragment is removed. The Host value and request target are built
 * from host, port, path and query, and the normalised URL is read back. SendsBody decides from the
 * request alone whether a body and its length are sent.
 */
#include "sdk/rest/wire.h"

#include <curl/curl.h>

#include <memory>

#include "sdk/base/format.h"

namespace sdk::rest {

namespace {

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct TextDeleter {
  void operator()(char* p) const { curl_free(p); }
};
using CurlText = std::unique_ptr<char, TextDeleter>;

// The part, or nothing when the URL lacks it.
std::optional<std::string> GetPart(CURLU* u, CURLUPart part, unsigned flags = 0) {
  char* raw = nullptr;
  // Any failure, including a part the URL does not have, becomes nullopt.
  if (curl_url_get(u, part, &raw, flags) != CURLUE_OK) return std::nullopt;
  CurlText text(raw);
  return std::string(text.get());
}

Error UrlError(std::string_view url, std::string_view why) {
  return Error(Sprintf("parse %q: %s", std::string(url), std::string(why)), "UrlError");
}

}  // namespace

Result<WireTarget> ResolveTarget(std::string_view url) {
  std::unique_ptr<CURLU, UrlDeleter> u(curl_url());
  if (!u) return Error("out of memory", "UrlError");
  std::string text(url);
  // Unlike ParseUrl, CURLU_PATH_AS_IS is not passed, so libcurl removes dot segments from the path
  // here.
  CURLUcode rc = curl_url_set(u.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (rc != CURLUE_OK) return UrlError(url, curl_url_strerror(rc));

  WireTarget target;
  target.scheme = GetPart(u.get(), CURLUPART_SCHEME).value_or("");
  if (target.scheme != "http" && target.scheme != "https")
    return Error(Sprintf("unsupported protocol scheme %q", target.scheme), "UrlError");
  if (GetPart(u.get(), CURLUPART_USER) || GetPart(u.get(), CURLUPART_PASSWORD))
    return UrlError(url, "user information in the URL is not supported");
  // Clearing the fragment here keeps it out of the URL that is read back at the end.
  curl_url_set(u.get(), CURLUPART_FRAGMENT, nullptr, 0);

  std::string host = GetPart(u.get(), CURLUPART_HOST).value_or("");
  std::string port = GetPart(u.get(), CURLUPART_PORT).value_or("");
  bool default_port = port.empty() || (target.scheme == "https" && port == "443") ||
                      (target.scheme == "http" && port == "80");
  target.host_header = default_port ? host : host + ":" + port;

  target.request_target = GetPart(u.get(), CURLUPART_PATH).value_or("/");
  if (target.request_target.empty()) target.request_target = "/";
  if (auto query = GetPart(u.get(), CURLUPART_QUERY))
    target.request_target.append("?").append(*query);
  // Falls back to the caller's text if libcurl cannot rebuild the URL.
  target.url = GetPart(u.get(), CURLUPART_URL).value_or(text);
  return target;
}

// For example, a GET with an empty body sends none, while a DELETE that has a body sends it.
bool SendsBody(const HttpRequest& request) {
  return !request.body.empty() || request.method == "POST" || request.method == "PUT" ||
         request.method == "PATCH";
}

}  // namespace sdk::rest
