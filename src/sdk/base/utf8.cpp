/*
 * Wraps utf8proc for encoding, validating and stepping through UTF-8. ValidUtf8Length asks the
 * library to decode one sequence, and CharLength and CountChars build on it so that an invalid
 * byte steps as one character. TrimSpace scans whole code points to find the first and last
 * non-blank ones.
 */
#include "sdk/base/utf8.h"

#include <utf8proc.h>

namespace sdk {

void AppendUtf8(std::string& out, std::uint32_t cp) {
  utf8proc_uint8_t buf[4];
  utf8proc_ssize_t n = 0;
  if (cp <= 0x10FFFF) n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(cp), buf);
  // Numbers above 0x10FFFF skip the first encode, and they, like a failed encode, fall back to the
  // three bytes of U+FFFD.
  if (n <= 0) n = utf8proc_encode_char(0xFFFD, buf);
  out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
}

std::size_t ValidUtf8Length(std::string_view s, std::size_t i) {
  utf8proc_int32_t cp = 0;
  utf8proc_ssize_t n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                                        static_cast<utf8proc_ssize_t>(s.size() - i), &cp);
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

std::size_t CharLength(std::string_view s, std::size_t i) {
  std::size_t n = ValidUtf8Length(s, i);
  return n > 0 ? n : 1;
}

std::size_t CountChars(std::string_view s) {
  std::size_t count = 0;
  // Each step is at least one byte, so the loop ends; "a\xFFb" counts 3.
  for (std::size_t i = 0; i < s.size(); i += CharLength(s, i)) ++count;
  return count;
}

namespace {

bool IsWhiteSpace(utf8proc_int32_t c) {
  switch (c) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

}  // namespace

std::string TrimSpace(std::string_view s) {
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
  const auto size = static_cast<utf8proc_ssize_t>(s.size());
  utf8proc_ssize_t pos = 0, first = -1, end = 0;
  while (pos < size) {
    utf8proc_int32_t cp = 0;
    utf8proc_ssize_t n = utf8proc_iterate(p + pos, size - pos, &cp);
    const bool space = n > 0 && IsWhiteSpace(cp);
    // An invalid byte counts as non-space and advances one byte, so it is kept and can mark either
    // end of the result.
    if (n <= 0) n = 1;
    if (!space) {
      if (first < 0) first = pos;
      end = pos + n;
    }
    pos += n;
  }
  if (first < 0) return "";
  return std::string(
      s.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(end - first)));
}

}  // namespace sdk
