// Small helpers shared by the emulated services: random identifiers and
// tokens, encodings, clock readings and the request/answer records that the
// services exchange with the HTTPS front end.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace emulator {

// Answers keep the member order in which they are built, like the real services.
using Json = nlohmann::ordered_json;

// One request as the services see it: decoded query, raw headers and body.
struct Call {
  std::string method;
  std::string path;       // decoded path, without the query
  std::string raw_query;  // the query exactly as sent, without "?"
  std::multimap<std::string, std::string> query;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // First value of a header, names compared without regard to case; "" when absent.
  std::string Header(std::string_view name) const;
  bool HasParam(std::string_view name) const;
  // First value of a query parameter; "" when absent.
  std::string Param(std::string_view name) const;
};

struct Answer {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;
};

Answer JsonAnswer(int status, const Json& body);
Answer EmptyAnswer(int status);

std::string PercentDecode(std::string_view text, bool plus_is_space);
std::string PercentEncode(std::string_view text);
// Splits "a=1&b=2" into decoded pairs ("+" is a space, as in form bodies).
std::multimap<std::string, std::string> ParseUrlEncoded(std::string_view text);

std::string Base64(std::string_view bytes);
std::string Base64Url(std::string_view bytes);  // no padding
// Standard Base64 with padding; false when the text is not valid.
bool Base64Decode(std::string_view text, std::string& out);
std::string Sha256Hex(std::string_view bytes);
std::string Sha256(std::string_view bytes);

std::string RandomBytes(std::size_t n);
std::string RandomToken(std::size_t bytes);  // Base64url of random bytes
std::string NewUuid();                       // version 4, lower-case

std::int64_t NowMillis();
std::int64_t NowSeconds();
std::string Rfc3339(std::int64_t unix_seconds);

// Splits at every occurrence of `sep`, keeping empty pieces.
std::vector<std::string> Split(std::string_view text, char sep);

}  // namespace emulator
