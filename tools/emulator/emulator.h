// A local HTTPS stand-in for every platform service the plugin calls: the
// identity service, the resource controller, the global catalog, the tagging
// service, the service's backend and a registry's trust and token services,
// all on one port of 127.0.0.1 with a throwaway CA. Tests start it in-process;
// the platform-emulator executable wraps it for scripts and people.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sdk/base/result.h"

namespace emulator {

struct Options {
  int port = 0;              // 0 picks a free port
  std::string fixture_json;  // empty: the default fixture
  int latency_ms = 0;        // delay before every answer
  int page_size = 100;       // instances per listing page
};

struct RecordedRequest {
  std::string method, path, query;
  std::multimap<std::string, std::string> headers;
  std::string body;
  int status = 0;  // 0 when the connection was dropped
};

// Replaces the answer of matching requests. A fault with status 0 and no
// dropped connection only delays the normal answer.
struct Fault {
  std::string method;       // empty: any method
  std::string path_prefix;  // matched against the path without the query
  int status = 0;
  std::string body;
  std::string content_type = "application/json";
  int delay_ms = 0;
  bool drop_connection = false;
  int times = -1;                              // -1: every time
  std::map<std::string, std::string> headers;  // added to the answer, e.g. Location
  // With a status: the body goes out one byte every trickle_ms (chunked), and
  // is padded with blanks to body_bytes when that is longer.
  int trickle_ms = 0;
  std::size_t body_bytes = 0;
};

// Reads a fault from its JSON form, the members named like the fields.
sdk::Result<Fault> ParseFault(const std::string& json);

class Emulator {
 public:
  static sdk::Result<std::unique_ptr<Emulator>> Start(const Options&);
  ~Emulator();  // stops the server
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  int port() const;
  std::string base_url() const;  // "https://127.0.0.1:PORT"
  const std::string& ca_pem() const;
  sdk::Status WriteCa(const std::string& path) const;

  std::vector<RecordedRequest> Journal() const;
  void ClearJournal();
  int ConnectionCount() const;  // TCP connections accepted so far
  void InjectFault(Fault);
  void ClearFaults();

  std::string refresh_token() const;  // a currently valid refresh token
  std::string access_token() const;   // a currently valid access token
  void SetUpdateAnswers200(int n);    // the next n PATCH answers are 200 instead of 202
  nlohmann::json State() const;       // current instances etc., for assertions

 private:
  struct Impl;
  explicit Emulator(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace emulator
