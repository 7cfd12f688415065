#include "sdk/rest/url.h"

#include "sdk/base/format.h"

namespace sdk::rest {

namespace {

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

Error ParseError(std::string_view raw, std::string_view why) {
  return Error(Sprintf("parse %q: %s", std::string(raw), std::string(why)), "UrlError");
}

int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The port of an authority ("user@host:port", "[::1]:port"), "" when none.
std::string_view PortOf(std::string_view authority) {
  auto at = authority.rfind('@');
  std::string_view host = at == std::string_view::npos ? authority : authority.substr(at + 1);
  auto bracket = host.rfind(']');
  auto colon = host.rfind(':');
  if (colon == std::string_view::npos || (bracket != std::string_view::npos && colon < bracket))
    return {};
  return host.substr(colon);
}

}  // namespace

std::string Url::String() const {
  std::string out;
  if (!scheme.empty()) out += scheme + ":";
  if (has_authority) out += "//" + authority;
  out += path;
  if (has_query) out += "?" + raw_query;
  if (has_fragment) out += "#" + fragment;
  return out;
}

Result<Url> ParseUrl(std::string_view raw) {
  for (char c : raw) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) return ParseError(raw, "invalid control character in URL");
  }
  Url url;
  std::string_view rest = raw;
  if (auto hash = rest.find('#'); hash != std::string_view::npos) {
    url.fragment = std::string(rest.substr(hash + 1));
    url.has_fragment = true;
    rest = rest.substr(0, hash);
  }
  if (rest.empty() && url.has_fragment) return url;

  // A scheme is a letter followed by letters, digits, "+", "-" or "." up to ":".
  for (size_t i = 0; i < rest.size(); ++i) {
    char c = rest[i];
    if (IsAlpha(c)) continue;
    if (IsDigit(c) || c == '+' || c == '-' || c == '.') {
      if (i == 0) break;
      continue;
    }
    if (c == ':') {
      if (i == 0) return ParseError(raw, "missing protocol scheme");
      for (char s : rest.substr(0, i)) url.scheme += static_cast<char>(IsAlpha(s) ? (s | 0x20) : s);
      rest = rest.substr(i + 1);
    }
    break;
  }

  if (auto q = rest.find('?'); q != std::string_view::npos) {
    url.raw_query = std::string(rest.substr(q + 1));
    url.has_query = true;
    rest = rest.substr(0, q);
  }
  if (rest.substr(0, 2) == "//") {
    rest = rest.substr(2);
    auto slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    url.authority = std::string(authority);
    url.has_authority = true;
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    std::string_view port = PortOf(authority);
    for (char c : port.substr(port.empty() ? 0 : 1)) {
      if (!IsDigit(c))
        return ParseError(raw, Sprintf("invalid port %q after host", std::string(port)));
    }
  }
  url.path = std::string(rest);
  return url;
}

std::string QueryEscape(std::string_view s) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    auto u = static_cast<unsigned char>(c);
    if (IsAlpha(c) || IsDigit(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += c;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 0xf];
    }
  }
  return out;
}

Result<std::string> QueryUnescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      int hi = i + 2 < s.size() ? HexValue(s[i + 1]) : -1;
      int lo = i + 2 < s.size() ? HexValue(s[i + 2]) : -1;
      if (hi < 0 || lo < 0) {
        return Error(Sprintf("invalid URL escape %q", std::string(s.substr(i, 3))), "UrlError");
      }
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::string EncodeValues(const Values& values) {
  std::string out;
  for (const auto& [name, list] : values) {
    std::string key = QueryEscape(name);
    for (const auto& v : list) {
      if (!out.empty()) out += '&';
      out += key;
      out += '=';
      out += QueryEscape(v);
    }
  }
  return out;
}

void ParseQueryInto(std::string_view query, Values& out) {
  while (!query.empty()) {
    auto amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    // A pair holding ";" is ambiguous between web servers; skip it like empty ones.
    if (pair.empty() || pair.find(';') != std::string_view::npos) continue;
    auto eq = pair.find('=');
    auto name = QueryUnescape(pair.substr(0, eq));
    auto value =
        QueryUnescape(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
    if (!name.ok() || !value.ok()) continue;
    out[*name].push_back(*value);
  }
}

}  // namespace sdk::rest
