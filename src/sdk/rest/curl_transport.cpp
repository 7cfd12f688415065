#include "sdk/rest/curl_transport.h"

#include <curl/curl.h>

#include <cctype>
#include <cstdlib>

#include "sdk/base/format.h"
#include "sdk/platform/env.h"
#include "sdk/rest/errors.h"
#include "sdk/rest/wire.h"

namespace sdk::rest {

namespace {

struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

bool Append(HeaderList& list, const std::string& line) {
  curl_slist* next = curl_slist_append(list.get(), line.c_str());
  if (!next) return false;
  (void)list.release();
  list.reset(next);
  return true;
}

// What one transfer collects from libcurl's callbacks.
struct Exchange {
  Response response;
  std::vector<std::string>* heads = nullptr;
  bool body_too_large = false;
};

// Returning less than was offered makes libcurl abort the transfer.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  if (size * count > kMaxResponseBody - exchange->response.body.size()) {
    exchange->body_too_large = true;
    return 0;
  }
  exchange->response.body.append(data, size * count);
  return size * count;
}

// A positive whole number of seconds from the environment, else `fallback`.
long SecondsFromEnv(const char* name, long fallback) {
  std::string text = sdk::platform::ProcessEnv().Get(name);
  char* end = nullptr;
  long value = std::strtol(text.c_str(), &end, 10);
  return !text.empty() && *end == '\0' && value > 0 && value <= 86400 ? value : fallback;
}

struct Limits {
  long connect_seconds = SecondsFromEnv("KREST_CONNECT_TIMEOUT", kConnectTimeoutSeconds);
  long low_speed_seconds = SecondsFromEnv("KREST_LOW_SPEED_TIME", kLowSpeedSeconds);
};

// A server that never answers, stalls or trickles cannot hold the process:
// connecting (TLS handshake included) has a time limit, and a transfer that
// moves fewer than kLowSpeedBytesPerSecond for the low-speed time is ended.
// A healthy transfer has no overall limit. A request that is not safe to send
// twice goes over a new connection: on a reused one that the server had
// already closed, libcurl would send it again on its own.
void SetLimits(CURL* h, const HttpRequest& request, const Limits& limits) {
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, limits.connect_seconds);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedBytesPerSecond);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, limits.low_speed_seconds);
  const std::string& m = request.method;
  bool idempotent = m == "GET" || m == "HEAD" || m == "OPTIONS" || m == "PUT";
  curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, idempotent ? 0L : 1L);
}

// The reason a transfer failed, in words that say which limit ended it.
std::string FailureText(CURL* h, CURLcode rc, const Exchange& exchange, const Limits& limits,
                        const char* errbuf) {
  if (rc == CURLE_WRITE_ERROR && exchange.body_too_large) {
    return Sprintf("the answer is larger than %v MiB; the transfer was stopped",
                   kMaxResponseBody >> 20);
  }
  if (rc == CURLE_OPERATION_TIMEDOUT) {
    // The pre-transfer time stays 0 until the connection, TLS handshake
    // included, is up: the connect limit ended it.
    curl_off_t connected = 0;
    curl_easy_getinfo(h, CURLINFO_PRETRANSFER_TIME_T, &connected);
    if (connected == 0) return Sprintf("no connection within %v seconds", limits.connect_seconds);
    return Sprintf("the server sent less than %v bytes per second for %v seconds",
                   kLowSpeedBytesPerSecond, limits.low_speed_seconds);
  }
  return errbuf[0] ? errbuf : curl_easy_strerror(rc);
}

std::string_view TrimLineEnd(std::string_view s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Header lines of every response come here, those of redirects and interim
// responses too; each status line starts the headers afresh, so the final
// response's remain.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto& response = static_cast<Exchange*>(user)->response;
  std::string_view line = TrimLineEnd(std::string_view(data, size * count));
  if (line.substr(0, 5) == "HTTP/") {
    response.status_line = std::string(line);
    response.headers.clear();
  } else if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
    // An obsolete folded continuation of the previous header's value.
    if (!response.headers.empty()) {
      auto last = std::prev(response.headers.end());
      last->second += " " + std::string(TrimBlanks(line));
    }
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    response.headers.emplace(CanonicalHeaderKey(line.substr(0, colon)),
                             std::string(TrimBlanks(line.substr(colon + 1))));
  }
  return size * count;
}

int OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
  auto* exchange = static_cast<Exchange*>(user);
  if (type == CURLINFO_HEADER_OUT && exchange->heads) exchange->heads->emplace_back(data, size);
  return 0;
}

// "GET" -> "Get", as a web client names the operation in its errors.
std::string OperationName(const std::string& method) {
  std::string out = method;
  for (size_t i = 1; i < out.size(); ++i)
    out[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(out[i])));
  return out;
}

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

// What a transfer owns while the handle points into it.
struct CurlTransfer::State {
  HeaderList headers;
  Exchange exchange;
  char errbuf[CURL_ERROR_SIZE] = {};
  std::string method, url;
  const Limits limits;
};

CurlTransfer::CurlTransfer(Redirects redirects, std::vector<std::string>* heads)
    : state_(std::make_unique<State>()), redirects_(redirects), heads_(heads) {
  GlobalInit();
}

CurlTransfer::~CurlTransfer() = default;

namespace {

Error TransferError(const std::string& method, const std::string& url, const std::string& why) {
  return Error(Sprintf("%s %q: %s", OperationName(method), url, why), kTransportError);
}

}  // namespace

Status CurlTransfer::Configure(CURL* h, const HttpRequest& request) {
  state_->method = request.method;
  state_->url = request.url;
  auto fail = [&](std::string why) { return TransferError(request.method, request.url, why); };
  if (!h) return fail("cannot initialise the HTTP library");
  auto target = ResolveTarget(request.url);
  if (!target.ok()) return fail(target.error().message());
  for (const auto& [name, value] : request.headers) {
    if (!ValidHeaderName(name)) return fail(Sprintf("invalid header field name %q", name));
    if (!ValidHeaderValue(value)) return fail(Sprintf("invalid header field value for %q", name));
  }

  HeaderList& headers = state_->headers;
  bool ok = true;
  for (const auto& [name, value] : request.headers)
    ok = ok && Append(headers, value.empty() ? name + ";" : name + ": " + value);
  // Lines libcurl would add on its own are switched off, so that exactly the
  // request's headers (plus Host and Content-Length) are sent.
  if (!HeaderHas(request.headers, "Accept")) ok = ok && Append(headers, "Accept:");
  if (!HeaderHas(request.headers, "Expect")) ok = ok && Append(headers, "Expect:");
  bool sends_body = SendsBody(request);
  if (sends_body && !HeaderHas(request.headers, "Content-Type"))
    ok = ok && Append(headers, "Content-Type:");
  if (!ok) return fail("out of memory");

  Exchange& exchange = state_->exchange;
  exchange.heads = heads_;
  char* errbuf = state_->errbuf;
  const Limits& limits = state_->limits;
  const auto& env = sdk::platform::ProcessEnv();
  std::string ca_file = env.Get("SSL_CERT_FILE");
  std::string ca_dir = env.Get("SSL_CERT_DIR");

  curl_easy_setopt(h, CURLOPT_URL, target->url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
  SetLimits(h, request, limits);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, redirects_ == Redirects::kFollow ? 1L : 0L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_UNRESTRICTED_AUTH, 0L);
  curl_easy_setopt(h, CURLOPT_DISALLOW_USERNAME_IN_URL, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!ca_file.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, ca_file.c_str());
  if (!ca_dir.empty()) curl_easy_setopt(h, CURLOPT_CAPATH, ca_dir.c_str());
  curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &exchange);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &exchange);
  if (heads_) {
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, OnDebug);
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, &exchange);
    curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
  }

  if (request.method == "HEAD") {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else if (request.method == "POST") {
    // A plain POST lets libcurl turn it into GET after 301, 302 and 303.
    curl_easy_setopt(h, CURLOPT_POST, 1L);
  } else if (request.method != "GET" || sends_body) {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  if (sends_body) {
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
  }

  return Ok();
}

Result<Response> CurlTransfer::Finish(CURL* h, CURLcode rc) {
  // The handle keeps pointers to these buffers; clear them before they go.
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(h, CURLOPT_VERBOSE, 0L);
  curl_easy_setopt(h, CURLOPT_DEBUGDATA, nullptr);
  if (rc != CURLE_OK) {
    return TransferError(state_->method, state_->url,
                         FailureText(h, rc, state_->exchange, state_->limits, state_->errbuf));
  }

  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  state_->exchange.response.status = static_cast<int>(status);
  return std::move(state_->exchange.response);
}

struct CurlTransport::Handle {
  EasyHandle easy;
};

CurlTransport::CurlTransport(bool record_heads, Redirects redirects)
    : handle_(std::make_unique<Handle>()), record_heads_(record_heads), redirects_(redirects) {
  GlobalInit();
  handle_->easy.reset(curl_easy_init());
}

CurlTransport::~CurlTransport() = default;

std::vector<std::string> CurlTransport::SentHeads() const {
  std::lock_guard lock(mu_);
  return heads_;
}

Result<Response> CurlTransport::RoundTrip(const HttpRequest& request) {
  std::lock_guard lock(mu_);
  heads_.clear();
  CURL* h = handle_->easy.get();
  // Reset clears the options of the previous request; the connection cache,
  // DNS cache and TLS sessions stay with the handle.
  if (h) curl_easy_reset(h);
  CurlTransfer transfer(redirects_, record_heads_ ? &heads_ : nullptr);
  if (auto error = transfer.Configure(h, request)) return *error;
  return transfer.Finish(h, curl_easy_perform(h));
}

std::shared_ptr<Transport> DefaultTransport() {
  static const std::shared_ptr<Transport> transport = std::make_shared<CurlTransport>();
  return transport;
}

std::shared_ptr<Transport> NoRedirectTransport() {
  static const std::shared_ptr<Transport> transport =
      std::make_shared<CurlTransport>(false, Redirects::kRefuse);
  return transport;
}

}  // namespace sdk::rest
