// UTF-8 as the rest of the code needs it, on the Unicode library rather than
// bit twiddling of our own. A valid sequence is what the standard allows: no
// overlong forms, no surrogates, nothing above U+10FFFF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sdk {

// Appends the UTF-8 encoding of a code point; U+FFFD for a number that is no
// code point.
void AppendUtf8(std::string& out, std::uint32_t cp);

// The length (1 to 4) of the valid UTF-8 sequence that starts at s[i], or 0
// when the bytes there are not one. `i` must be inside `s`.
std::size_t ValidUtf8Length(std::string_view s, std::size_t i);

// The length of the character at s[i] for stepping through text that may hold
// invalid bytes: a valid sequence is one character, every other byte one too.
std::size_t CharLength(std::string_view s, std::size_t i);

// The characters of `s` as a reader counts them; an invalid byte counts one.
std::size_t CountChars(std::string_view s);

// `s` without white space at either end: the code points of Unicode's
// White_Space property, not only ASCII blanks. A byte that starts no valid
// UTF-8 sequence is kept.
std::string TrimSpace(std::string_view s);

}  // namespace sdk
