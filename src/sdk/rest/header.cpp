/*
 * Validates and case-folds header names and looks them up in HeaderLines, an ordered list of
 * name/value pairs that may repeat a name. Every accessor canonicalises the name it is given and
 * compares exactly. The lines are therefore expected to hold canonical names, as HeaderSet and
 * HeaderAdd store them.
 */
#include "sdk/rest/header.h"

#include <algorithm>

namespace sdk::rest {

namespace {

bool IsTokenChar(unsigned char c) {
  if (c >= '0' && c <= '9') return true;
  // OR-ing 0x20 lowercases ASCII letters, so one range test covers both cases: 'G' (0x47) becomes
  // 'g' (0x67), while '[' (0x5B) becomes 0x7B, outside the range.
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

bool ValidHeaderName(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return IsTokenChar(static_cast<unsigned char>(c));
  });
}

bool ValidHeaderValue(std::string_view value) {
  // The explicit length 3 keeps the NUL in the set; a CR, LF or NUL could end or split the header
  // line.
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

std::string CanonicalHeaderKey(std::string_view name) {
  // Invalid names come back unchanged rather than folded.
  if (!ValidHeaderName(name)) return std::string(name);
  std::string out(name);
  bool upper = true;
  for (char& c : out) {
    if (upper && c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    } else if (!upper && c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
    // A letter right after '-' or at the start is uppercased, any other is lowercased:
    // "content-TYPE" becomes "Content-Type".
    upper = c == '-';
  }
  return out;
}

// An absent name and an empty value both give ""; HeaderHas tells them apart.
std::string HeaderGet(const HeaderLines& lines, std::string_view name) {
  std::string key = CanonicalHeaderKey(name);
  for (const auto& [n, v] : lines) {
    if (n == key) return v;
  }
  return "";
}

bool HeaderHas(const HeaderLines& lines, std::string_view name) {
  std::string key = CanonicalHeaderKey(name);
  return std::any_of(lines.begin(), lines.end(), [&](const auto& l) { return l.first == key; });
}

// The first line keeps its position and takes the value, and later duplicates are removed. A
// missing name is appended.
void HeaderSet(HeaderLines& lines, std::string_view name, std::string value) {
  std::string key = CanonicalHeaderKey(name);
  auto first =
      std::find_if(lines.begin(), lines.end(), [&](const auto& l) { return l.first == key; });
  if (first == lines.end()) {
    lines.emplace_back(std::move(key), std::move(value));
    return;
  }
  first->second = std::move(value);
  lines.erase(
      std::remove_if(std::next(first), lines.end(), [&](const auto& l) { return l.first == key; }),
      lines.end());
}

// The line is appended even when the name exists, so repeated headers keep their order.
void HeaderAdd(HeaderLines& lines, std::string_view name, std::string value) {
  lines.emplace_back(CanonicalHeaderKey(name), std::move(value));
}

}  // namespace sdk::rest
