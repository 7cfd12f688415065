// Text from outside (names, tags and settings from the platform's services,
// error bodies, answers typed into a prompt) is written to the terminal only
// through SafeText, so it cannot clear the screen, set the window title, move
// the cursor or fake lines. Every C0 and C1 control character, DEL and every
// byte that is not valid UTF-8 becomes U+FFFD, which counts in the display
// width like any other character. Kept are the colour sequences that the
// colour roles write (only while colours are on, since with colours off no
// role writes any) and, in a message, the line breaks and tabs of the
// plugin's own texts.
#pragma once

#include <string>
#include <string_view>

namespace sdk::terminal {

// What the text becomes on the terminal.
enum class TextShape {
  kMessage,  // lines of a message: "\n" and "\t" stay
  kLine,     // one line, such as a table cell or a choice: every control is replaced
  kTrace,    // a trace on standard error: as a message, and "\r" stays before "\n"
             // (the line ends of an HTTP dump)
};

inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";  // U+FFFD

std::string SafeText(std::string_view text, TextShape shape);

}  // namespace sdk::terminal
