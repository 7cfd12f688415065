// A transport that answers from a script and records what it was given.
#pragma once

#include <deque>
#include <vector>

#include "sdk/rest/http.h"

namespace sdk::rest::testing {

// Each RoundTrip records the request in sent first, so tests see it even when no answer is
// scripted; scripted answers come back front to back, each used once.
class FakeTransport : public Transport {
 public:
  Result<Response> RoundTrip(const HttpRequest& request) override {
    sent.push_back(request);
    if (answers.empty()) return Error("no answer scripted", "TransportError");
    auto next = answers.front();
    answers.pop_front();
    return next;
  }

  static Response Answer(int status, std::string body, std::string content_type = "") {
    Response r;
    r.status = status;
    r.status_line = "HTTP/1.1 " + std::to_string(status) + " Status";
    if (!content_type.empty()) r.headers.emplace("Content-Type", content_type);
    // The length is read from body before the next line moves it into the response.
    r.headers.emplace("Content-Length", std::to_string(body.size()));
    r.body = std::move(body);
    return r;
  }

  std::deque<Result<Response>> answers;
  std::vector<HttpRequest> sent;
};

}  // namespace sdk::rest::testing
