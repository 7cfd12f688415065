// URL splitting and the standard form encoding of query strings and form
// bodies. URLs are read by libcurl's URL parser, which keeps the parts as
// written except the scheme (lower-cased) and an empty path (read as "/"); a
// URL without scheme is read as a reference whose path starts with the host.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/base/result.h"

namespace sdk::rest {

struct Url {
  std::string scheme;     // lower case; "" for a URL without scheme
  std::string authority;  // user info, host and port, as written; "" when absent
  bool has_authority = false;
  std::string path;       // as written (still escaped)
  std::string raw_query;  // after "?", as written
  bool has_query = false;
  std::string fragment;  // after "#", as written
  bool has_fragment = false;

  // The URL put back together from its parts.
  std::string String() const;
};

// Fails with "parse \"URL\": ..." for control characters and whatever else the
// URL parser refuses, such as a URL that begins with ":" or a port that is not
// a number.
Result<Url> ParseUrl(std::string_view raw);

// One path segment from outside text: every byte but letters, digits and
// "-_.~" becomes %XX, so "/", "?", "#" and "%" cannot change which resource a
// URL names. "", "." and ".." name no resource of their own and are refused.
Result<std::string> PathSegment(std::string_view segment);

// Values of a query or form, by name; the values of one name in the order added.
using Values = std::map<std::string, std::vector<std::string>>;

// Standard form encoding of one name or value: letters, digits and "-_.~"
// stay, a blank becomes "+", every other byte %XX.
std::string QueryEscape(std::string_view s);
// The reverse; "+" becomes a blank. Fails on a malformed %-escape.
Result<std::string> QueryUnescape(std::string_view s);
// "name=value" pairs joined by "&", names in ascending byte order.
std::string EncodeValues(const Values& values);
// Reads a query string into `out`, appending. Pairs that cannot be decoded are
// skipped, as a web client's query reader does.
void ParseQueryInto(std::string_view query, Values& out);

}  // namespace sdk::rest
