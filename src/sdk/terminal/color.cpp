/*
 * Keeps one process-wide colour decision in a lazily built ColorState and writes escape sequences
 * only while its atomic switch is off. The state measures once whether standard output is a
 * console and sets the switch from the environment alone. InitColorSupport later records the
 * user's setting under the mutex and sets the switch again. Colorize reads the switch on every
 * call, the role functions each pick a Color, and two of them first make their text one safe line.
 * Output and ErrOutput wrap the standard streams in console stream buffers built on first use.
 */
#include "sdk/terminal/color.h"

#include <atomic>
#include <memory>
#include <mutex>

#include <unistd.h>

#include "sdk/platform/console.h"
#include "sdk/terminal/safe_text.h"

namespace sdk::terminal {

namespace {

struct ColorState {
  ColorState()
      : terminal_supports_colors(platform::IsTerminal(STDOUT_FILENO)),
        colors_off(
            !DecideColors(ColorEnvSetting(platform::ProcessEnv()), "", terminal_supports_colors)) {}
  // This member is declared before colors_off, so it is initialised first and the constructor can
  // use it.
  const bool terminal_supports_colors;
  std::mutex mu;  // guards user_asked_for_colors
  std::string user_asked_for_colors;
  // This is atomic so that Colorize can read it on any thread without taking mu.
  std::atomic<bool> colors_off;
};

// Built on first call with thread-safe static initialisation, so any function can use the state
// before main runs.
ColorState& State() {
  static ColorState state;
  return state;
}

// The switch is set before the entry point runs, from the environment and the
// console test alone; the UI's creation recomputes it with the user's setting.
[[maybe_unused]] const bool kStateReady = (State(), true);

// buf is declared before stream, so the stream is given a live buffer and is destroyed before that
// buffer.
struct StdStream {
  explicit StdStream(int fd) : buf(platform::NewConsoleStreamBuf(fd)), stream(buf.get()) {}
  std::unique_ptr<platform::ConsoleStreamBuf> buf;
  std::ostream stream;
};

}  // namespace

std::string Colorize(std::string_view text, Color color) {
  if (State().colors_off.load()) return std::string(text);
  std::string out;
  // The 7 extra bytes are "\x1b[" (2), "m" (1) and "\x1b[0m" (4); for example, "ok" in kGreenBold
  // becomes "\x1b[32;1mok\x1b[0m".
  out.reserve(text.size() + color.codes.size() + 7);
  out += "\x1b[";
  out += color.codes;
  out += 'm';
  out += text;
  out += "\x1b[0m";
  return out;
}

std::string Decolorize(std::string_view text) {
  // Consumes at most two digits and returns how many it took.
  auto digits = [&](size_t& i) {
    size_t n = 0;
    while (n < 2 && i < text.size() && text[i] >= '0' && text[i] <= '9') {
      ++i;
      ++n;
    }
    return n;
  };
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
      size_t j = i + 2;
      digits(j);
      bool ok = true;
      if (j < text.size() && text[j] == ';') {
        ++j;
        // A ";" must be followed by at least one digit, or the bytes are kept as text.
        ok = digits(j) > 0;
      }
      // "\x1b[100m" stays because the third digit is neither "m" nor "K", and it is then copied
      // byte by byte.
      if (ok && j < text.size() && (text[j] == 'm' || text[j] == 'K')) {
        i = j + 1;
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

std::string HeaderColor(std::string_view text) { return Colorize(text, kBold); }
// Names, CRNs and command lines are single lines, often from outside.
std::string CommandColor(std::string_view text) {
  return Colorize(SafeText(text, TextShape::kLine), kYellowBold);
}
std::string FailureColor(std::string_view text) { return Colorize(text, kRedBold); }
std::string SuccessColor(std::string_view text) { return Colorize(text, kGreenBold); }
std::string EntityNameColor(std::string_view text) {
  return Colorize(SafeText(text, TextShape::kLine), kCyanBold);
}
std::string PromptColor(std::string_view text) { return Colorize(text, kCyanBold); }
std::string TableContentHeaderColor(std::string_view text) { return Colorize(text, kCyanBold); }
std::string WarningColor(std::string_view text) { return Colorize(text, kMagentaBold); }

bool DecideColors(std::string_view env_setting, std::string_view user_setting,
                  bool terminal_supports_colors) {
  // The environment's "false" beats everything, so env "false" with user "true" gives off; env ""
  // with user "false" gives off even on a console.
  if (env_setting == "false") return false;
  if (user_setting == "false" && env_setting != "true") return false;
  if (user_setting == "true" || env_setting == "true") return true;
  return terminal_supports_colors;
}

std::string ColorEnvSetting(const platform::Environment& env) {
  return platform::FirstSet(env, {"ARVCTL_COLOR", "ZEPHRA_COLOR"});
}

// The environment is read again on every call; only the console test is cached.
bool ColorsEnabled() {
  ColorState& s = State();
  std::string user;
  {
    std::lock_guard<std::mutex> lock(s.mu);
    user = s.user_asked_for_colors;
  }
  return DecideColors(ColorEnvSetting(platform::ProcessEnv()), user, s.terminal_supports_colors);
}

void InitColorSupport(std::string user_setting) {
  ColorState& s = State();
  {
    std::lock_guard<std::mutex> lock(s.mu);
    s.user_asked_for_colors = std::move(user_setting);
  }
  // The lock scope above has to end first, because ColorsEnabled takes the same non-recursive
  // mutex.
  s.colors_off.store(!ColorsEnabled());
}

void SetColorsOff(bool off) { State().colors_off.store(off); }

bool ColorsOff() { return State().colors_off.load(); }

namespace {

StdStream& StdOut() {
  static StdStream out(STDOUT_FILENO);
  return out;
}

}  // namespace

std::ostream& Output() { return StdOut().stream; }

// This reads the same StdOut instance that Output() writes through, so the error belongs to that
// stream.
int OutputWriteError() { return StdOut().buf->write_error(); }

std::ostream& ErrOutput() {
  static StdStream err(STDERR_FILENO);
  return err.stream;
}

}  // namespace sdk::terminal
