// Colour roles and the one process-wide decision whether colours are written.
// Code elsewhere never writes escape sequences itself: it asks for a role
// (HeaderColor, EntityNameColor, ...), and with colours off every role returns
// its text unchanged.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "sdk/platform/env.h"

namespace sdk::terminal {

// An SGR parameter list, such as "33;1" for bold yellow.
struct Color {
  std::string_view codes;
};

inline constexpr Color kBold{"1"};
inline constexpr Color kRedBold{"31;1"};
inline constexpr Color kGreenBold{"32;1"};
inline constexpr Color kYellowBold{"33;1"};
inline constexpr Color kMagentaBold{"35;1"};
inline constexpr Color kCyanBold{"36;1"};

// The text wrapped in ESC "[" codes "m" ... ESC "[0m"; unchanged with colours off.
std::string Colorize(std::string_view text, Color color);
// The text without colour sequences: ESC "[", up to two digits, optionally ";"
// and up to two digits, then "m" or "K".
std::string Decolorize(std::string_view text);

// Roles. EntityNameColor and CommandColor wrap names, CRNs and command lines,
// which are single lines and often from outside: their text goes through
// SafeText as one line first.
std::string HeaderColor(std::string_view text);              // bold
std::string CommandColor(std::string_view text);             // yellow, bold
std::string FailureColor(std::string_view text);             // red, bold
std::string SuccessColor(std::string_view text);             // green, bold
std::string EntityNameColor(std::string_view text);          // cyan, bold
std::string PromptColor(std::string_view text);              // cyan, bold
std::string TableContentHeaderColor(std::string_view text);  // cyan, bold
std::string WarningColor(std::string_view text);             // magenta, bold

// The colour decision from the environment setting E (ARVCTL_COLOR, else
// ZEPHRA_COLOR), the user's setting U and whether standard output is a
// console. Only the exact texts "true" and "false" count:
//   E "false" -> off; U "false" and E not "true" -> off;
//   U or E "true" -> on; otherwise on exactly on a console.
bool DecideColors(std::string_view env_setting, std::string_view user_setting,
                  bool terminal_supports_colors);
// E as read from `env`.
std::string ColorEnvSetting(const platform::Environment& env);

// The decision for this process: its environment, the recorded user setting
// and whether standard output is a console (measured once).
bool ColorsEnabled();
// Records the user's setting ("true", "false" or "") and sets the colours-off
// switch to the opposite of ColorsEnabled().
void InitColorSupport(std::string user_setting);
void SetColorsOff(bool off);
// The switch as it stands: true when no colour sequences are written.
bool ColorsOff();

// The colour-capable standard output and standard error. They are unbuffered,
// so writes on the two keep their order.
std::ostream& Output();
std::ostream& ErrOutput();
// The errno of the first write to Output() that failed, 0 when none did.
int OutputWriteError();

}  // namespace sdk::terminal
