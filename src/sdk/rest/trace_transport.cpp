#include "sdk/rest/trace_transport.h"

#include <chrono>

#include "sdk/rest/curl_transport.h"
#include "sdk/rest/http_dump.h"
#include "sdk/trace/dump_writer.h"
#include "sdk/trace/logger.h"

namespace sdk::rest {

TraceLoggingTransport::TraceLoggingTransport(std::shared_ptr<Transport> rt)
    : rt_(rt ? std::move(rt) : DefaultTransport()) {}

Result<Response> TraceLoggingTransport::RoundTrip(const HttpRequest& request) {
  sdk::trace::Printer& log = sdk::trace::Logger();
  if (!log.Enabled()) return rt_->RoundTrip(request);

  auto start = std::chrono::system_clock::now();
  auto start_steady = std::chrono::steady_clock::now();
  bool multipart =
      HeaderGet(request.headers, "Content-Type").find("multipart/form-data") != std::string::npos;
  sdk::trace::WriteRequestDump(log, start, DumpRequestOut(request, !multipart), multipart);

  auto result = rt_->RoundTrip(request);
  if (!result.ok()) return result;

  auto end = std::chrono::system_clock::now();
  std::chrono::duration<double, std::milli> elapsed =
      std::chrono::steady_clock::now() - start_steady;
  bool binary = result->Header("Content-Type").find("octet-stream") != std::string::npos;
  sdk::trace::WriteResponseDump(log, end, elapsed, DumpResponse(*result, !binary), binary);
  return result;
}

std::shared_ptr<Transport> NewTraceLoggingTransport(std::shared_ptr<Transport> rt) {
  return std::make_shared<TraceLoggingTransport>(std::move(rt));
}

}  // namespace sdk::rest
