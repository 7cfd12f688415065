/*
 * Implements the shared helpers: query and header lookup on Call, JSON and empty answers, percent
 * and form decoding, and Base64 on OpenSSL's block codecs. It also covers SHA-256, random bytes
 * turned into tokens and UUIDs, clock readings and RFC 3339 times. The functions keep no state of
 * their own. Only RandomBytes can fail, and it throws.
 */
#include "tools/emulator/support.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace emulator {

namespace {

// Folds ASCII letters only; other bytes must match exactly.
bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string Call::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (EqualNoCase(key, name)) return value;
  }
  return {};
}

// True even for an empty value such as "?to=". Param alone cannot tell empty from absent.
bool Call::HasParam(std::string_view name) const {
  return query.find(std::string(name)) != query.end();
}

std::string Call::Param(std::string_view name) const {
  auto it = query.find(std::string(name));
  return it == query.end() ? std::string() : it->second;
}

Answer JsonAnswer(int status, const Json& body) {
  Answer answer;
  answer.status = status;
  answer.body = body.dump();
  return answer;
}

// Clearing the JSON default leaves the answer with no body type at all.
Answer EmptyAnswer(int status) {
  Answer answer;
  answer.status = status;
  answer.content_type.clear();
  return answer;
}

// An escape needs two hex digits after "%". "%zz" or a trailing "%4" is copied literally. With
// plus_is_space, "a%2Fb+c" becomes "a/b c".
std::string PercentDecode(std::string_view text, bool plus_is_space) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%' && i + 2 < text.size()) {
      int hi = HexValue(text[i + 1]), lo = HexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(plus_is_space && c == '+' ? ' ' : c);
  }
  return out;
}

// Keeps only letters, digits and "-_.~" and escapes every other byte in upper-case hex, so "a b/"
// becomes "a%20b%2F".
std::string PercentEncode(std::string_view text) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

// "a=1&&b&c=x+y" gives (a,"1"), (b,"") and (c,"x y"). The empty piece between "&&" is skipped, and
// a name without "=" gets an empty value.
std::multimap<std::string, std::string> ParseUrlEncoded(std::string_view text) {
  std::multimap<std::string, std::string> out;
  for (const std::string& piece : Split(text, '&')) {
    if (piece.empty()) continue;
    auto eq = piece.find('=');
    std::string_view name = std::string_view(piece).substr(0, eq);
    std::string_view value =
        eq == std::string::npos ? std::string_view() : std::string_view(piece).substr(eq + 1);
    out.emplace(PercentDecode(name, true), PercentDecode(value, true));
  }
  return out;
}

std::string Base64(std::string_view bytes) {
  // Four characters per started group of three bytes, plus one for the NUL that EVP_EncodeBlock
  // writes. Five bytes reserve 9 and keep the returned 8.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(bytes.data()),
                          static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::string Base64Url(std::string_view bytes) {
  std::string out = Base64(bytes);
  while (!out.empty() && out.back() == '=') out.pop_back();
  for (char& c : out) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  return out;
}

bool Base64Decode(std::string_view text, std::string& out) {
  // The checks before decoding require a length that is a multiple of four, only alphabet
  // characters, and "=" only in the last two places.
  if (text.size() % 4 != 0) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    bool alpha = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '+' || c == '/';
    bool pad = c == '=' && i + 2 >= text.size();
    if (!alpha && !pad) return false;
  }
  std::string buf(text.size() / 4 * 3 + 1, '\0');
  int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(buf.data()),
                          reinterpret_cast<const unsigned char*>(text.data()),
                          static_cast<int>(text.size()));
  if (n < 0) return false;
  std::size_t len = static_cast<std::size_t>(n);
  // The decoder counts padding as zero bytes; drop them again.
  if (!text.empty() && text.back() == '=') --len;
  // Two "=" mean two padding bytes: "QQ==" decodes to 3 bytes, and dropping 2 leaves 1.
  if (text.size() >= 2 && text[text.size() - 2] == '=') --len;
  buf.resize(len);
  out = std::move(buf);
  return true;
}

std::string Sha256(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

// The 32-byte digest becomes 64 lower-case hex characters.
std::string Sha256Hex(std::string_view bytes) {
  static const char* kHex = "0123456789abcdef";
  std::string out;
  for (unsigned char c : Sha256(bytes)) {
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 15]);
  }
  return out;
}

std::string RandomBytes(std::size_t n) {
  std::string out(n, '\0');
  // A generator failure throws instead of returning unfilled bytes.
  if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1) {
    throw std::runtime_error("random source failed");
  }
  return out;
}

// 32 random bytes give a 43-character token, since there is no padding.
std::string RandomToken(std::size_t bytes) { return Base64Url(RandomBytes(bytes)); }

std::string NewUuid() {
  std::string b = RandomBytes(16);
  // Byte 6 gets version 4 in its high nibble, and byte 8 gets the "10" variant bits.
  b[6] = static_cast<char>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<char>((b[8] & 0x3f) | 0x80);
  static const char* kHex = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < 16; ++i) {
    // Dashes before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 layout, 36 characters in all.
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    unsigned char c = static_cast<unsigned char>(b[i]);
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 15]);
  }
  return out;
}

std::int64_t NowMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t NowSeconds() { return NowMillis() / 1000; }

std::string Rfc3339(std::int64_t unix_seconds) {
  std::time_t t = static_cast<std::time_t>(unix_seconds);
  std::tm tm{};
  // Always UTC, whole seconds. 0 formats as "1970-01-01T00:00:00Z".
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

// "a,,b" gives "a", "" and "b". An empty text gives one empty piece, so the result is never empty.
std::vector<std::string> Split(std::string_view text, char sep) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    std::size_t pos = text.find(sep, start);
    if (pos == std::string_view::npos) {
      out.emplace_back(text.substr(start));
      return out;
    }
    out.emplace_back(text.substr(start, pos - start));
    start = pos + 1;
  }
}

}  // namespace emulator
