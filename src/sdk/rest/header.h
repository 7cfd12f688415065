// HTTP header names and ordered header lists. Names are kept in canonical form
// (each dash-separated word capitalised) so that lookups ignore the caller's
// spelling, and lists keep the order in which headers were added because that
// is the order in which they go on the wire and into the trace.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sdk::rest {

// One header line per entry, in sending order.
using HeaderLines = std::vector<std::pair<std::string, std::string>>;

// "content-type" -> "Content-Type". A name holding a byte that may not appear
// in a header name (a blank, for instance) is returned unchanged.
std::string CanonicalHeaderKey(std::string_view name);

// True when `name` is a valid header name (an HTTP token).
bool ValidHeaderName(std::string_view name);
// True when `value` can be sent as a header value (no CR, LF or NUL).
bool ValidHeaderValue(std::string_view value);

// Lookups on header lines; `name` is compared after canonicalisation.
// The first value of the header, "" when it has none.
std::string HeaderGet(const HeaderLines& lines, std::string_view name);
bool HeaderHas(const HeaderLines& lines, std::string_view name);
// Replaces every value of the header by `value`, keeping the position of its
// first line (or appending a line when the header is new).
void HeaderSet(HeaderLines& lines, std::string_view name, std::string value);
void HeaderAdd(HeaderLines& lines, std::string_view name, std::string value);

}  // namespace sdk::rest
