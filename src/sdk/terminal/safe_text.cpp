/*
 * Copies text into a form fit for the terminal, one piece at a time: while colours are on, a
 * colour-role sequence is copied whole; an invalid UTF-8 byte becomes one U+FFFD; and a decoded
 * code point is kept unless it is a control that the shape does not allow. ValidUtf8Length checks
 * each sequence before DecodeAt reads it, so DecodeAt only ever sees complete, well-formed bytes.
 */
#include "sdk/terminal/safe_text.h"

#include <array>
#include <cstdint>

#include "sdk/base/utf8.h"
#include "sdk/terminal/color.h"

namespace sdk::terminal {

namespace {

// The length of the colour-role sequence (or reset) at text[i], or 0.
std::size_t RoleSequenceLength(std::string_view text, std::size_t i) {
  // Only these exact codes followed by 'm' match. Any other escape is not matched here, so its ESC
  // byte later becomes U+FFFD and the rest prints as plain text.
  static constexpr std::array<std::string_view, 7> kCodes = {"0",
                                                             kBold.codes,
                                                             kRedBold.codes,
                                                             kGreenBold.codes,
                                                             kYellowBold.codes,
                                                             kMagentaBold.codes,
                                                             kCyanBold.codes};
  std::string_view rest = text.substr(i);
  // Four bytes is the shortest sequence matched: the reset "\x1b[0m", for which the function
  // returns 1 + 3 = 4.
  if (rest.size() < 4 || rest[0] != '\x1b' || rest[1] != '[') return 0;
  for (std::string_view codes : kCodes) {
    if (rest.substr(2, codes.size()) == codes && rest.size() > codes.size() + 2 &&
        rest[codes.size() + 2] == 'm')
      return codes.size() + 3;
  }
  return 0;
}

// C0 controls, DEL and the C1 range 0x80 to 0x9F.
bool IsControl(std::uint32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

std::uint32_t DecodeAt(std::string_view text, std::size_t i, std::size_t n) {
  const auto b = [&](std::size_t k) { return static_cast<std::uint32_t>(text[i + k]) & 0xFF; };
  switch (n) {
    case 1:
      return b(0);
    case 2:
      // Example: "é" is C3 A9, giving (0x03 << 6) | 0x29 = 0xE9.
      return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3:
      return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    default:
      return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
  }
}

}  // namespace

std::string SafeText(std::string_view text, TextShape shape) {
  const bool keep_colours = !ColorsOff();
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (keep_colours) {
      if (std::size_t n = RoleSequenceLength(text, i)) {
        out.append(text.substr(i, n));
        i += n;
        continue;
      }
    }
    std::size_t n = ValidUtf8Length(text, i);
    if (n == 0) {
      out += kReplacementCharacter;
      ++i;
      continue;
    }
    std::uint32_t cp = DecodeAt(text, i, n);
    // A lone "\r" in a trace, or one at the very end, is still replaced. Only "\r\n" survives, so
    // a carriage return cannot send output back to the start of a line.
    const bool layout =
        shape != TextShape::kLine &&
        (cp == '\n' || cp == '\t' ||
         (shape == TextShape::kTrace && cp == '\r' && i + 1 < text.size() && text[i + 1] == '\n'));
    if (IsControl(cp) && !layout)
      out += kReplacementCharacter;
    else
      out.append(text.substr(i, n));
    i += n;
  }
  return out;
}

}  // namespace sdk::terminal
