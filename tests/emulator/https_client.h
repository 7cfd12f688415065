// A minimal libcurl client for the emulator tests: one easy handle per client,
// reused across requests, verifying the emulator's certificate against its CA.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace emulator_test {

struct Reply {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;

  // First value of a response header, the name compared without regard to case.
  std::string Header(const std::string& name) const;
  // The body as JSON; a discarded value when it is not JSON.
  nlohmann::json Json() const;
};

class HttpsClient {
 public:
  explicit HttpsClient(std::string ca_file);

  Reply Send(const std::string& method, const std::string& url,
             const std::vector<std::string>& headers = {}, const std::string& body = {});
  Reply Get(const std::string& url, const std::vector<std::string>& headers = {}) {
    return Send("GET", url, headers);
  }

 private:
  struct CurlFree {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
  };
  std::string ca_file_;
  std::unique_ptr<CURL, CurlFree> curl_;
};

}  // namespace emulator_test
