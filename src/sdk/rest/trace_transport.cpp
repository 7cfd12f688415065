/*
 * Wraps a transport so that each round trip writes a request dump and, when it succeeds, a
 * response dump to the trace logger. Prefetch records the start times of announced requests while
 * tracing is on, and RoundTrip consumes the first equal record, so a prefetched request is timed
 * from its announcement. The elapsed time is measured on the steady clock, and the wall-clock end
 * is derived from it.
 */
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
  // Only the first equal record is consumed, so two identical announced requests are matched in
  // turn.
  for (auto it = announced_.begin(); it != announced_.end(); ++it) {
    if (it->request == request) {
      start = it->start;
      start_steady = it->start_steady;
      announced_.erase(it);
      break;
    }
  }
  // For a multipart request the body is left out of the dump and the flag is passed to the writer.
  bool multipart =
      HeaderGet(request.headers, "Content-Type").find("multipart/form-data") != std::string::npos;
  sdk::trace::WriteRequestDump(log, start, DumpRequestOut(request, !multipart), multipart);

  auto result = rt_->RoundTrip(request);
  if (!result.ok()) return result;

  // A prefetched answer ends at its arrival: announced at 0 ms, arrived at 40 ms and asked for at
  // 90 ms, it logs 40 ms.
  const auto end_steady = result->received.value_or(std::chrono::steady_clock::now());
  std::chrono::duration<double, std::milli> elapsed = end_steady - start_steady;
  // The wall-clock end is the start plus the steady interval, so it agrees with the elapsed value
  // even if the system clock is changed meanwhile.
  auto end = start + std::chrono::duration_cast<std::chrono::system_clock::duration>(end_steady -
                                                                                     start_steady);
  // Octet-stream response bodies are left out of the dump and flagged.
  bool binary = result->Header("Content-Type").find("octet-stream") != std::string::npos;
  sdk::trace::WriteResponseDump(log, end, elapsed, DumpResponse(*result, !binary), binary);
  return result;
}

void TraceLoggingTransport::Prefetch(const HttpRequest& request) {
  if (sdk::trace::Logger().Enabled()) {
    announced_.push_back(
        {request, std::chrono::system_clock::now(), std::chrono::steady_clock::now()});
  }
  rt_->Prefetch(request);
}

std::shared_ptr<Transport> NewTraceLoggingTransport(std::shared_ptr<Transport> rt) {
  return std::make_shared<TraceLoggingTransport>(std::move(rt));
}

}  // namespace sdk::rest
