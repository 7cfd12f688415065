// The transport that keeps many requests in flight at once, all driven from
// the calling thread through one libcurl multi handle.
//
// Callers announce requests ahead of time with Prefetch and then ask for each
// one with RoundTrip, in whatever order they need the answers: RoundTrip
// drives every transfer while it waits for its own, and hands out the answer
// of an equal announced request, or starts the request when none was
// announced. Per host at most `max_per_host` transfers run at once; the rest
// wait in announcement order, and a request that a caller is waiting for goes
// first. Connections stay open in the multi handle and are reused; libcurl
// multiplexes where a connection allows it. Every transfer is set up by
// CurlTransfer, so the policy of the single-handle transport (header set,
// TLS checks, certificate variables, redirect and credential rules) holds for
// each of them.
#pragma once

#include <cstddef>
#include <memory>

#include "sdk/base/result.h"
#include "sdk/rest/http.h"

namespace sdk::rest {

class ParallelTransport : public Transport {
 public:
  explicit ParallelTransport(std::size_t max_per_host);
  ~ParallelTransport() override;
  ParallelTransport(const ParallelTransport&) = delete;
  ParallelTransport& operator=(const ParallelTransport&) = delete;

  void Prefetch(const HttpRequest& request) override;
  Result<Response> RoundTrip(const HttpRequest& request) override;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sdk::rest
