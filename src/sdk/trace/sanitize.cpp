#include "sdk/trace/sanitize.h"

#include <array>
#include <optional>

namespace sdk::trace {

namespace {

constexpr std::string_view kAuthorization = "Authorization";
constexpr std::string_view kXAuth = "X-Auth";

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool StartsWithNoCase(std::string_view text, size_t at, std::string_view word) {
  if (text.size() - at < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    char c = text[at + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

// The length of the header name at `at` (the start of a line) when the line is
// a secret header ("Name: ..."), else nothing.
std::optional<size_t> SecretHeaderName(std::string_view text, size_t at) {
  std::string_view rest = text.substr(at);
  if (rest.substr(0, kAuthorization.size() + 2) == "Authorization: ") return kAuthorization.size();
  if (rest.substr(0, kXAuth.size()) != kXAuth) return std::nullopt;
  // "X-Auth" and non-blank characters up to ": ": only the last character of
  // the non-blank run can be the colon that is followed by the blank.
  size_t end = kXAuth.size();
  while (end < rest.size() && !IsBlank(rest[end])) ++end;
  if (end > kXAuth.size() && rest[end - 1] == ':' && end < rest.size() && rest[end] == ' ')
    return end - 1;
  return std::nullopt;
}

std::string HideHeaders(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    size_t eol = text.find('\n', pos);
    size_t next = eol == std::string_view::npos ? text.size() : eol + 1;
    if (auto name = SecretHeaderName(text, pos)) {
      // The rest of the line ends before its line terminator.
      size_t value_end = text.find_first_of("\r\n", pos + *name + 2);
      if (value_end == std::string_view::npos) value_end = text.size();
      out.append(text.substr(pos, *name));
      out += ": ";
      out += kPrivateDataPlaceholder;
      out.append(text.substr(value_end, next - value_end));
    } else {
      out.append(text.substr(pos, next - pos));
    }
    pos = next;
  }
  return out;
}

std::string HideParameters(std::string_view text) {
  static constexpr std::array<std::string_view, 4> kWords = {"password", "token", "apikey",
                                                             "passcode"};
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    size_t word_len = 0;
    for (auto word : kWords) {
      if (StartsWithNoCase(text, pos, word) && pos + word.size() < text.size() &&
          text[pos + word.size()] == '=') {
        word_len = word.size();
        break;
      }
    }
    if (word_len == 0) {
      out += text[pos++];
      continue;
    }
    out.append(text.substr(pos, word_len));
    out += '=';
    out += kPrivateDataPlaceholder;
    size_t amp = text.find('&', pos + word_len + 1);
    if (amp == std::string_view::npos) return out;
    out += '&';
    pos = amp + 1;
  }
  return out;
}

// True when the member name holds a secret word with no "_" after it.
bool SecretMemberName(std::string_view name) {
  static constexpr std::array<std::string_view, 3> kWords = {"password", "token", "apikey"};
  size_t underscore = name.rfind('_');
  std::string_view tail = underscore == std::string_view::npos ? name : name.substr(underscore + 1);
  for (size_t i = 0; i < tail.size(); ++i) {
    for (auto word : kWords) {
      if (StartsWithNoCase(tail, i, word)) return true;
    }
  }
  return false;
}

std::string HideJsonMembers(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    size_t open = text.find('"', pos);
    if (open == std::string_view::npos) break;
    out.append(text.substr(pos, open - pos));
    pos = open;
    // "name": then blanks, then the value from its quote to the last quote
    // before the next comma.
    size_t close = text.find('"', open + 1);
    bool matched = false;
    if (close != std::string_view::npos &&
        SecretMemberName(text.substr(open + 1, close - open - 1)) && close + 1 < text.size() &&
        text[close + 1] == ':') {
      size_t value = close + 2;
      while (value < text.size() && IsBlank(text[value])) ++value;
      if (value < text.size() && text[value] == '"') {
        size_t comma = text.find(',', value + 1);
        std::string_view span =
            text.substr(value + 1, comma == std::string_view::npos ? std::string_view::npos
                                                                   : comma - value - 1);
        size_t last = span.rfind('"');
        if (last != std::string_view::npos) {
          out.append(text.substr(open, close - open + 1));
          out += ":\"";
          out += kPrivateDataPlaceholder;
          out += '"';
          pos = value + 1 + last + 1;
          matched = true;
        }
      }
    }
    if (!matched) {
      out += '"';
      pos = open + 1;
    }
  }
  out.append(text.substr(pos));
  return out;
}

}  // namespace

std::string Sanitize(std::string_view text) {
  return HideJsonMembers(HideParameters(HideHeaders(text)));
}

}  // namespace sdk::trace
