#include "sdk/base/base64.h"

#include <openssl/evp.h>

namespace sdk {

namespace {

Error Illegal(std::size_t offset) {
  return Error("illegal base64 data at input byte " + std::to_string(offset));
}

bool IsAlphabet(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/';
}

bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

std::size_t SkipLineBreaks(std::string_view s, std::size_t i) {
  while (i < s.size() && IsLineBreak(s[i])) ++i;
  return i;
}

}  // namespace

std::string EncodeBase64(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

// Reads the text in groups of four symbols. The offsets reported for a group
// cut short by the end of the input, and for padding in the wrong place,
// follow the usual decoder's rules so that messages match what users see
// elsewhere.
Status CheckBase64(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    for (int j = 0; j < 4; ++j) {
      if (i == s.size()) {
        if (j == 0) return Ok();
        return Illegal(i - static_cast<std::size_t>(j));
      }
      char c = s[i++];
      if (IsAlphabet(c)) continue;
      if (IsLineBreak(c)) {
        --j;
        continue;
      }
      if (c != '=' || j < 2) return Illegal(i - 1);
      if (j == 2) {
        // A group of two symbols needs "==".
        i = SkipLineBreaks(s, i);
        if (i == s.size()) return Illegal(s.size());
        if (s[i] != '=') return Illegal(i - 1);
        ++i;
      }
      i = SkipLineBreaks(s, i);
      if (i < s.size()) return Illegal(i);
      return Ok();
    }
  }
  return Ok();
}

}  // namespace sdk
