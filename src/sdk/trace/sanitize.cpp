/*
 * Hides secret values in text with three passes: header lines first, then name=value parameters,
 * then JSON members, each pass working on the output of the one before. IsSecretName is the one
 * test of a name that all three passes share. HideHeaders also accepts names starting with x-auth
 * and the name www-authenticate. Each pass copies the text unchanged except where a secret name is
 * found, and there it writes kPrivateDataPlaceholder in place of the value.
 */
#include "sdk/trace/sanitize.h"

#include <algorithm>

namespace sdk::trace {

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsNameSeparator(char c) { return c == '_' || c == '-' || c == '.'; }

// Characters of a header field name.
bool IsTokenChar(char c) {
  return IsAlnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Only a is lower-cased, so b must already be in lower case, as it is at every call here.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Lower(x) == y; });
}

bool SecretHeaderName(std::string_view name) {
  // For a name shorter than six characters, substr(0, 6) is the whole name, whose length then
  // differs from "x-auth", so it compares false.
  return IsSecretName(name) || EqualsNoCase(name.substr(0, 6), "x-auth") ||
         EqualsNoCase(name, "www-authenticate");
}

std::string HideHeaders(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    size_t eol = text.find('\n', pos);
    size_t line_end = eol == std::string_view::npos ? text.size() : eol;
    size_t next = eol == std::string_view::npos ? text.size() : eol + 1;
    std::string_view line = text.substr(pos, line_end - pos);
    size_t name_end = 0;
    while (name_end < line.size() && IsTokenChar(line[name_end])) ++name_end;
    size_t colon = name_end;
    while (colon < line.size() && IsBlank(line[colon])) ++colon;
    if (name_end > 0 && colon < line.size() && line[colon] == ':' &&
        SecretHeaderName(line.substr(0, name_end))) {
      out.append(line.substr(0, name_end));
      out += ": ";
      out += kPrivateDataPlaceholder;
      // line still holds the "\r" of a CRLF ending, and keeping it preserves that ending. The
      // "\n", or nothing on the last line, is then appended from text.
      if (line.back() == '\r') out += '\r';
      out.append(text.substr(line_end, next - line_end));
    } else {
      out.append(text.substr(pos, next - pos));
    }
    pos = next;
  }
  return out;
}

// Characters of a parameter name.
bool IsParameterNameChar(char c) { return IsAlnum(c) || IsNameSeparator(c); }

std::string HideParameters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    size_t eq = text.find('=', pos);
    if (eq == std::string_view::npos) break;
    size_t name_start = eq;
    while (name_start > pos && IsParameterNameChar(text[name_start - 1])) --name_start;
    out.append(text.substr(pos, eq + 1 - pos));
    pos = eq + 1;
    // For a name that is not secret, the scan continues just past the "=", so that value is copied
    // later as the prefix of the next match.
    if (name_start == eq || !IsSecretName(text.substr(name_start, eq - name_start))) continue;
    out += kPrivateDataPlaceholder;
    size_t amp = text.find('&', pos);
    // With no "&" after it, the value runs to the end of the text, so nothing follows the
    // placeholder.
    if (amp == std::string_view::npos) return out;
    pos = amp;
  }
  out.append(text.substr(pos));
  return out;
}

// The position of the quote that ends the JSON string opened at `open`,
// skipping escaped characters; npos when the text ends first.
size_t StringEnd(std::string_view text, size_t open) {
  for (size_t i = open + 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      // Skipping the character after a backslash keeps an escaped quote from ending the string.
      ++i;
    } else if (text[i] == '"') {
      return i;
    }
  }
  return std::string_view::npos;
}

size_t SkipWhiteSpace(std::string_view text, size_t pos) {
  while (pos < text.size() && IsWhiteSpace(text[pos])) ++pos;
  return pos;
}

std::string HideJsonMembers(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    size_t open = text.find('"', pos);
    if (open == std::string_view::npos) break;
    out.append(text.substr(pos, open - pos));
    size_t close = StringEnd(text, open);
    if (close == std::string_view::npos) {
      pos = open;
      break;
    }
    size_t colon = SkipWhiteSpace(text, close + 1);
    if (colon < text.size() && text[colon] == ':' &&
        IsSecretName(text.substr(open + 1, close - open - 1))) {
      size_t value = SkipWhiteSpace(text, colon + 1);
      if (value < text.size() && text[value] == '"') {
        // Blanks around the colon are not copied: "token" : "x" becomes "token":"[PRIVATE DATA
        // HIDDEN]".
        out.append(text.substr(open, close + 1 - open));
        out += ":\"";
        out += kPrivateDataPlaceholder;
        out += '"';
        size_t value_end = StringEnd(text, value);
        // An unterminated value hides everything to the end of the text.
        if (value_end == std::string_view::npos) return out;
        pos = value_end + 1;
        continue;
      }
    }
    // Not a secret member. Its closing quote is where the next string may
    // begin: outside text need not be JSON, so any unescaped quote is tried.
    out.append(text.substr(open, close - open));
    pos = close;
  }
  out.append(text.substr(pos));
  return out;
}

}  // namespace

bool IsSecretName(std::string_view name) {
  // The last letters and digits of the name, lower-cased, separators left out;
  // enough of them for the longest ending.
  constexpr size_t kLongest = 13;  // "authorization"
  char tail[kLongest];
  size_t n = 0;
  // Scanning from the end, the loop skips separators and stores lower-cased characters into tail
  // from the right, so tail holds the last 13 kept characters in order. Example: "X-Api-Key" keeps
  // "xapikey", which ends with "apikey". "token_type" keeps "tokentype", which ends with none of
  // the endings.
  for (size_t i = name.size(); i > 0 && n < kLongest; --i) {
    char c = name[i - 1];
    if (IsNameSeparator(c)) continue;
    tail[kLongest - 1 - n++] = Lower(c);
  }
  std::string_view last(tail + kLongest - n, n);
  return std::any_of(kSecretNameEndings.begin(), kSecretNameEndings.end(),
                     [&](std::string_view ending) { return last.ends_with(ending); });
}

std::string Sanitize(std::string_view text) {
  return HideJsonMembers(HideParameters(HideHeaders(text)));
}

}  // namespace sdk::trace
