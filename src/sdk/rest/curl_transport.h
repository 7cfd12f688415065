// The transport that does the sending, over libcurl.
//
// One easy handle serves every request of the process, so consecutive requests
// to a host reuse its connection (and TLS session). Policy:
// - HTTP/1.1 only, so that the trace's HTTP/1.1 text is what went on the wire;
// - TLS peers are always verified: the system store, plus SSL_CERT_FILE
//   (instead of the default bundle) and SSL_CERT_DIR (instead of the default
//   directory) when they are set;
// - proxies from the environment (https_proxy/HTTPS_PROXY, http_proxy,
//   no_proxy/NO_PROXY), as libcurl reads them at every request;
// - redirects followed as a web client does, at most 10, and only to https;
//   POST becomes GET after 301, 302 and 303; a custom method is kept. An
//   "Authorization" header never goes to a host other than the first one.
//   A transport made with Redirects::kRefuse follows none: the redirect is
//   the response;
// - no overall time limit on a healthy transfer, but connecting (TLS
//   handshake included) must succeed within kConnectTimeoutSeconds, and a
//   transfer that moves fewer than kLowSpeedBytesPerSecond for
//   kLowSpeedSeconds is ended (a server that stalls or trickles). The
//   environment settings KREST_CONNECT_TIMEOUT and KREST_LOW_SPEED_TIME
//   (whole seconds) replace the two times. Ctrl-C keeps its default action,
//   which ends the process at once;
// - a response body larger than kMaxResponseBody ends the transfer with an
//   error, before it is all read;
// - POST, PATCH, DELETE and other requests that are not safe to repeat go
//   over a new connection, so that libcurl never sends one again on its own
//   after a reused connection turned out to be closed.
// CurlTransfer holds that policy for one request on one easy handle; the
// concurrent transport (ParallelTransport) sets its handles up through it too.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sdk/base/result.h"
#include "sdk/rest/http.h"

namespace sdk::rest {

enum class Redirects { kFollow, kRefuse };

inline constexpr long kConnectTimeoutSeconds = 30;
inline constexpr long kLowSpeedBytesPerSecond = 1024;
inline constexpr long kLowSpeedSeconds = 60;
// Far above any answer of the platform's services.
inline constexpr std::size_t kMaxResponseBody = std::size_t{64} << 20;

// An easy handle, cleaned up when it goes.
struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

// One request on one easy handle: Configure checks the request and sets every
// option of the handle for it (the header set, the TLS, redirect and
// credential policy, the callbacks that fill the response); Finish turns the
// outcome of the transfer into the response or the error. The object must
// stay in place from Configure until the handle has finished the transfer.
class CurlTransfer {
 public:
  // `heads`, when given, receives the request heads libcurl sends.
  explicit CurlTransfer(Redirects redirects = Redirects::kFollow,
                        std::vector<std::string>* heads = nullptr);
  ~CurlTransfer();
  CurlTransfer(const CurlTransfer&) = delete;
  CurlTransfer& operator=(const CurlTransfer&) = delete;

  Status Configure(CURL* h, const HttpRequest& request);
  Result<Response> Finish(CURL* h, CURLcode rc);

 private:
  struct State;
  std::unique_ptr<State> state_;
  Redirects redirects_;
  std::vector<std::string>* heads_;
};

class CurlTransport : public Transport {
 public:
  // `record_heads`: keep the request heads libcurl sends (for diagnostics).
  explicit CurlTransport(bool record_heads = false, Redirects redirects = Redirects::kFollow);
  ~CurlTransport() override;
  CurlTransport(const CurlTransport&) = delete;
  CurlTransport& operator=(const CurlTransport&) = delete;

  Result<Response> RoundTrip(const HttpRequest& request) override;

  // With record_heads: the request heads (request line and header lines, as
  // sent) of the last RoundTrip, one per request sent, redirects included.
  std::vector<std::string> SentHeads() const;

 private:
  struct Handle;
  mutable std::mutex mu_;
  std::unique_ptr<Handle> handle_;
  bool record_heads_;
  Redirects redirects_;
  std::vector<std::string> heads_;
};

// The process's transport: one CurlTransport made on first use.
std::shared_ptr<Transport> DefaultTransport();
// The process's transport for exchanges that must reach exactly the address
// they name (secrets sent in the body would follow a redirect): one
// CurlTransport with Redirects::kRefuse, made on first use.
std::shared_ptr<Transport> NoRedirectTransport();

}  // namespace sdk::rest
