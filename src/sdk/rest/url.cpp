/*
 * Splits URLs with libcurl's URL parser and converts between plain text and form-encoded query
 * strings. ParseUrl rejects control bytes first and then parses through a CurlUrl handle with
 * lenient flags. When the scheme is refused, it parses again with a default scheme and treats the
 * result as a reference without one. It then copies each part into a Url, joining user, password,
 * host and port into one authority string, and Url::String joins the parts back. QueryEscape and
 * QueryUnescape work on one name or value, EncodeValues and ParseQueryInto apply them across a
 * Values map, and PathSegment escapes one segment through curl_easy_escape.
 */
#include "sdk/rest/url.h"

#include <curl/curl.h>

#include <climits>
#include <memory>
#include <optional>

#include "sdk/base/format.h"

namespace sdk::rest {

namespace {

// These ASCII-only tests do not depend on the locale, so bytes above 0x7f are never letters and
// QueryEscape always escapes them.
bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Gives messages of the form parse "raw": why, with the error kind "UrlError".
Error ParseError(std::string_view raw, std::string_view why) {
  return Error(Sprintf("parse %q: %s", std::string(raw), std::string(why)), "UrlError");
}

// ASCII-only lower-casing, used on libcurl's messages so they read as the tail of a sentence.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// Returns -1 for anything that is not a hex digit, and QueryUnescape treats that as a malformed
// escape; for example, 'b' and 'B' both give 11.
int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Owns a parsed URL of libcurl.
class CurlUrl {
 public:
  // curl_url() can return null; Set then reports CURLUE_OUT_OF_MEMORY instead of passing a null
  // handle on.
  CurlUrl() : handle_(curl_url(), &curl_url_cleanup) {}

  CURLUcode Set(const std::string& url, unsigned int flags) {
    if (!handle_) return CURLUE_OUT_OF_MEMORY;
    return curl_url_set(handle_.get(), CURLUPART_URL, url.c_str(), flags);
  }

  // A part as it was written; nothing when the URL has none.
  std::optional<std::string> Get(CURLUPart part) const {
    char* raw = nullptr;
    // A null text despite success is treated as an absent part as well.
    if (curl_url_get(handle_.get(), part, &raw, 0) != CURLUE_OK || raw == nullptr)
      return std::nullopt;
    // The library's copy is freed with curl_free once it has been copied into the std::string.
    std::unique_ptr<char, decltype(&curl_free)> owned(raw, &curl_free);
    return std::string(owned.get());
  }

 private:
  // The unique_ptr makes the class move-only, which is what lets ParseUrl move the retried parse
  // into place.
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle_;
};

// Any scheme, the path exactly as written (no removal of dot segments), and
// blanks kept, as the REST client sends what it is given.
constexpr unsigned int kParseFlags =
    CURLU_NON_SUPPORT_SCHEME | CURLU_PATH_AS_IS | CURLU_ALLOW_SPACE;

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
  // Space is 0x20 and passes this check, because CURLU_ALLOW_SPACE lets libcurl accept blanks.
  for (char c : raw) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) return ParseError(raw, "invalid control character in URL");
  }
  const std::string text(raw);
  CurlUrl parsed;
  bool relative = false;
  CURLUcode rc = parsed.Set(text, kParseFlags);
  // Only a refused scheme triggers the retry; every other libcurl error is reported as it is.
  if (rc == CURLUE_BAD_SCHEME) {
    // Perhaps no scheme at all: a reference such as "host/path", which the
    // library reads only with a scheme to assume.
    CurlUrl guessed;
    if (guessed.Set(text, kParseFlags | CURLU_DEFAULT_SCHEME) == CURLUE_OK) {
      parsed = std::move(guessed);
      relative = true;
      rc = CURLUE_OK;
    }
  }
  // rc is still CURLUE_BAD_SCHEME here when the retry also failed.
  if (rc != CURLUE_OK) return ParseError(raw, Lower(curl_url_strerror(rc)));

  Url url;
  std::string authority;
  // Rebuilds user info, host and port as "u:p@h:81"; the password is only looked at when a user is
  // present.
  if (auto user = parsed.Get(CURLUPART_USER)) {
    authority = *user;
    if (auto password = parsed.Get(CURLUPART_PASSWORD)) authority += ":" + *password;
    authority += "@";
  }
  // Kept as an optional so that has_authority can tell a missing host from an empty one.
  auto host = parsed.Get(CURLUPART_HOST);
  if (host) authority += *host;
  if (auto port = parsed.Get(CURLUPART_PORT)) authority += ":" + *port;
  url.path = parsed.Get(CURLUPART_PATH).value_or("");
  // For example, "host/path" parses as host "host" and path "/path", and becomes path "host/path"
  // with an empty scheme and has_authority false.
  if (relative) {
    // The library took the first segment for a host; without a scheme it is
    // the start of the path.
    url.path = authority + url.path;
  } else {
    url.scheme = parsed.Get(CURLUPART_SCHEME).value_or("");
    url.authority = std::move(authority);
    url.has_authority = host.has_value();
  }
  if (auto query = parsed.Get(CURLUPART_QUERY)) {
    url.raw_query = std::move(*query);
    url.has_query = true;
  }
  if (auto fragment = parsed.Get(CURLUPART_FRAGMENT)) {
    url.fragment = std::move(*fragment);
    url.has_fragment = true;
  }
  return url;
}

// For example, "a b/c" becomes "a+b%2Fc". The byte is cast to unsigned so that a high byte such as
// 0xE9 gives "%E9".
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

// For example, "a%41+" gives "aA ". A "%" needs two hex digits after it, so "%4" and "%4g" both
// fail, and the message quotes at most the three bytes from the "%".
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
      // Skips the two hex digits that were just consumed.
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// The map gives names in ascending order and each list keeps its order, so {"b":["1","2"],"a":["x
// y"]} gives "a=x+y&b=1&b=2". A name with an empty list writes nothing.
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

// "a&b=" adds an empty value under both a and b. Values are appended after any that out already
// holds for the same name.
void ParseQueryInto(std::string_view query, Values& out) {
  while (!query.empty()) {
    auto amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    // The last pair has no "&" after it, so the rest becomes empty and the loop ends.
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    // A pair holding ";" is ambiguous between web servers; skip it like empty ones.
    if (pair.empty() || pair.find(';') != std::string_view::npos) continue;
    auto eq = pair.find('=');
    auto name = QueryUnescape(pair.substr(0, eq));
    auto value =
        QueryUnescape(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
    // The pair is dropped when either its name or its value has a bad escape.
    if (!name.ok() || !value.ok()) continue;
    out[*name].push_back(*value);
  }
}

// The result is allocated by libcurl, freed with curl_free, and a null result is reported as out
// of memory.
Result<std::string> PathSegment(std::string_view segment) {
  if (segment.empty() || segment == "." || segment == "..") {
    return Error(Sprintf("invalid path segment %q", std::string(segment)), "UrlError");
  }
  // curl_easy_escape takes its length as an int, so longer input is refused before the cast.
  if (segment.size() > static_cast<std::size_t>(INT_MAX))
    return Error("path segment too long", "UrlError");
  std::unique_ptr<char, decltype(&curl_free)> escaped(
      curl_easy_escape(nullptr, segment.data(), static_cast<int>(segment.size())), &curl_free);
  if (!escaped) return Error("out of memory", "UrlError");
  return std::string(escaped.get());
}

}  // namespace sdk::rest
