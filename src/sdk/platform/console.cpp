/*
 * Implements the terminal queries, the echo-off guard and the console writer declared in the
 * header. EchoOffGuard::Create saves the terminal mode twice: in its own Saved record and in
 * file-level globals that the signal handler reads. It then installs SIGINT and SIGTERM handlers
 * and turns echo off, and the destructor undoes these steps. ApplySgr is a pure function from an
 * attribute word and SGR codes to a new word. SgrTranslator keeps a three-state parser across
 * Write calls and calls ApplySgr from Finish when a sequence ends in 'm'. ConsoleStreamBuf sends
 * every stream write through Put, which either feeds the translator or writes the bytes to the
 * descriptor.
 */
#include "sdk/platform/console.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <termios.h>
#include <unistd.h>

namespace sdk::platform {

// A negative descriptor is answered false without calling isatty at all.
bool IsTerminal(int fd) { return fd >= 0 && ::isatty(fd) == 1; }

Result<bool> EchoEnabled(int fd) {
  struct termios mode {};
  // A descriptor whose mode cannot be read, such as a pipe, gives an error rather than false.
  if (::tcgetattr(fd, &mode) != 0) return Error(std::strerror(errno));
  return (mode.c_lflag & ECHO) != 0;
}

// ---------------------------------------------------------------------------
// Hidden input.

namespace {

// What the signal handler needs; written before the handlers are installed.
int g_guard_fd = -1;
// The handler restores this copy, since it cannot reach the guard's own Saved record.
struct termios g_guard_mode {};
// The handler restores the mode only while this is 1; the destructor clears it last.
volatile std::sig_atomic_t g_guard_armed = 0;

// Leaves with _exit(2), which skips exit handlers and stream flushing.
extern "C" void RestoreTerminalAndExit(int) {
  // Only async-signal-safe calls here.
  if (g_guard_armed) ::tcsetattr(g_guard_fd, TCSANOW, &g_guard_mode);
  ::_exit(2);
}

}  // namespace

// Everything the destructor needs to undo Create: the descriptor, the mode before echo went off,
// and the SIGINT and SIGTERM actions that were in place before.
struct EchoOffGuard::Saved {
  int fd = -1;
  struct termios mode {};
  struct sigaction old_int {};
  struct sigaction old_term {};
};

Result<std::unique_ptr<EchoOffGuard>> EchoOffGuard::Create(int fd) {
  auto saved = std::make_unique<Saved>();
  saved->fd = fd;
  // The mode is read before any global or handler is touched, so a descriptor that is not a
  // terminal fails with nothing to undo.
  if (::tcgetattr(fd, &saved->mode) != 0) return Error(std::strerror(errno));

  // The globals are written before the handlers go in, so a signal that arrives right after
  // installation finds them set.
  g_guard_fd = fd;
  g_guard_mode = saved->mode;
  g_guard_armed = 1;
  struct sigaction action {};
  action.sa_handler = RestoreTerminalAndExit;
  sigemptyset(&action.sa_mask);
  // Both signals are blocked while the handler runs, so a second signal cannot interrupt the
  // restore.
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  ::sigaction(SIGINT, &action, &saved->old_int);
  ::sigaction(SIGTERM, &action, &saved->old_term);

  // Built with new because make_unique cannot reach the private constructor.
  std::unique_ptr<EchoOffGuard> guard(new EchoOffGuard());
  guard->saved_ = std::move(saved);

  struct termios quiet = guard->saved_->mode;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  // Echo is off, but canonical mode and signal generation are forced on, so the user can still
  // edit the line and Ctrl-C still raises SIGINT; ICRNL makes Enter arrive as a newline.
  quiet.c_lflag |= ICANON | ISIG;
  quiet.c_iflag |= ICRNL;
  // On failure the guard's destructor puts the signals back.
  if (::tcsetattr(fd, TCSANOW, &quiet) != 0) return Error(std::strerror(errno));
  return guard;
}

// The terminal is restored first, then the handlers, then the flag; a signal that lands in between
// makes the handler restore the same mode again before it exits.
EchoOffGuard::~EchoOffGuard() {
  if (!saved_) return;
  ::tcsetattr(saved_->fd, TCSANOW, &saved_->mode);
  ::sigaction(SIGINT, &saved_->old_int, nullptr);
  ::sigaction(SIGTERM, &saved_->old_term, nullptr);
  g_guard_armed = 0;
}

// ---------------------------------------------------------------------------
// SGR to console attributes.

namespace {

// ANSI colour index (bit 0 red, bit 1 green, bit 2 blue) to console bits.
std::uint16_t ConsoleColor(int ansi, std::uint16_t red, std::uint16_t green, std::uint16_t blue) {
  std::uint16_t out = 0;
  if (ansi & 1) out |= red;
  if (ansi & 2) out |= green;
  if (ansi & 4) out |= blue;
  return out;
}

constexpr std::uint16_t kForegroundMask =
    kForegroundRed | kForegroundGreen | kForegroundBlue | kForegroundIntensity;
constexpr std::uint16_t kBackgroundMask =
    kBackgroundRed | kBackgroundGreen | kBackgroundBlue | kBackgroundIntensity;
constexpr std::uint16_t kForegroundColors = kForegroundRed | kForegroundGreen | kForegroundBlue;
constexpr std::uint16_t kBackgroundColors = kBackgroundRed | kBackgroundGreen | kBackgroundBlue;

}  // namespace

// Codes apply in order, so later ones override earlier ones: with defaults 0x0007, {31, 1} first
// sets the colour bits to red 0x0004, then adds intensity 0x0008, giving 0x000C.
std::uint16_t ApplySgr(std::uint16_t current, std::uint16_t defaults,
                       const std::vector<int>& codes) {
  // An empty list comes from ESC[m, which SGR treats as a reset.
  if (codes.empty()) return defaults;
  std::uint16_t a = current;
  for (size_t i = 0; i < codes.size(); ++i) {
    int c = codes[i];
    if (c == 0) {
      a = defaults;
    } else if (c == 1) {
      a |= kForegroundIntensity;
    } else if (c == 22) {
      // Code 22 drops bold but puts back the defaults' own intensity bit rather than forcing it
      // off.
      a = static_cast<std::uint16_t>((a & ~kForegroundIntensity) |
                                     (defaults & kForegroundIntensity));
    } else if (c >= 30 && c <= 37) {
      // Codes 30 to 37 replace only the three colour bits, so intensity set by code 1 survives a
      // colour change.
      a = static_cast<std::uint16_t>(
          (a & ~kForegroundColors) |
          ConsoleColor(c - 30, kForegroundRed, kForegroundGreen, kForegroundBlue));
    } else if (c == 39) {
      a = static_cast<std::uint16_t>((a & ~kForegroundMask) | (defaults & kForegroundMask));
    } else if (c >= 40 && c <= 47) {
      a = static_cast<std::uint16_t>(
          (a & ~kBackgroundColors) |
          ConsoleColor(c - 40, kBackgroundRed, kBackgroundGreen, kBackgroundBlue));
    } else if (c == 49) {
      a = static_cast<std::uint16_t>((a & ~kBackgroundMask) | (defaults & kBackgroundMask));
    } else if (c >= 90 && c <= 97) {
      // Bright colours set intensity along with the colour: 91 gives red 0x0004 with intensity
      // 0x0008, that is 0x000C.
      a = static_cast<std::uint16_t>(
          (a & ~kForegroundMask) | kForegroundIntensity |
          ConsoleColor(c - 90, kForegroundRed, kForegroundGreen, kForegroundBlue));
    } else if (c >= 100 && c <= 107) {
      a = static_cast<std::uint16_t>(
          (a & ~kBackgroundMask) | kBackgroundIntensity |
          ConsoleColor(c - 100, kBackgroundRed, kBackgroundGreen, kBackgroundBlue));
    } else if (c == 38 || c == 48) {
      // Extended colours (5;n or 2;r;g;b) have no console attribute: skip
      // their parameters so they are not read as codes of their own.
      if (i + 1 < codes.size()) {
        // With {38, 2, 10, 20, 30, 1}, i moves from 0 to 4 and the loop's increment lands on the
        // 1, which still sets intensity; 5;n skips two entries, and any other selector skips only
        // itself.
        if (codes[i + 1] == 5)
          i += 2;
        else if (codes[i + 1] == 2)
          i += 4;
        else
          i += 1;
      }
    }
  }
  return a;
}

// The attributes start at the defaults, as the console does.
SgrTranslator::SgrTranslator(ConsoleAttributeSink& sink, std::uint16_t defaults)
    : sink_(sink), defaults_(defaults), current_(defaults) {}

// state_ and params_ persist across calls, so a sequence split between two writes resumes where it
// stopped; text_start marks where the plain text of this call begins, so text goes out in runs
// rather than byte by byte.
void SgrTranslator::Write(std::string_view bytes) {
  size_t text_start = 0;
  auto flush_text = [&](size_t end) {
    // Only text read while in kText is pending; when the call ends inside a sequence, nothing is
    // flushed, because those bytes live in state_ and params_.
    if (state_ == State::kText && end > text_start)
      sink_.WriteText(bytes.substr(text_start, end - text_start));
  };
  for (size_t i = 0; i < bytes.size(); ++i) {
    char b = bytes[i];
    switch (state_) {
      case State::kText:
        if (b == '\x1b') {
          // The text before the escape goes out first, so it keeps its place relative to the
          // attribute change.
          flush_text(i);
          state_ = State::kEscape;
        }
        break;
      case State::kEscape:
        if (b == '[') {
          state_ = State::kCsi;
          params_.clear();
        } else {
          // Not a control sequence: the escape byte is shown as it came and
          // this byte is read again as text (or as the next escape).
          sink_.WriteText(std::string_view("\x1b", 1));
          // ESC ESC shows the first byte and starts a new escape with the second; otherwise
          // text_start makes this byte the first of the next text run.
          state_ = b == '\x1b' ? State::kEscape : State::kText;
          text_start = i;
        }
        break;
      case State::kCsi:
        // 0x40 to 0x7E is the CSI final-byte range; every byte before it is gathered in params_,
        // and a final byte other than 'm' drops the whole sequence in Finish.
        if (b >= 0x40 && b <= 0x7e) {
          Finish(b);
          state_ = State::kText;
          text_start = i + 1;
        } else {
          params_ += b;
        }
        break;
    }
  }
  flush_text(bytes.size());
}

// Parameters "1;31" give {1, 31}; ";5" gives {0, 5} because an empty field reads as 0; "" gives
// {}, which ApplySgr takes as a reset.
void SgrTranslator::Finish(char final_byte) {
  if (final_byte != 'm') return;
  std::vector<int> codes;
  int n = 0;
  bool any = false;
  for (char c : params_) {
    if (c >= '0' && c <= '9') {
      // Digits past the cap stop accumulating, so a long number cannot overflow int: "1234567"
      // reads as 123456.
      if (n < 100000) n = n * 10 + (c - '0');
      any = true;
    } else if (c == ';') {
      codes.push_back(n);
      n = 0;
      any = true;
    } else {
      return;  // private parameters: not an SGR we know
    }
  }
  if (any) codes.push_back(n);
  current_ = ApplySgr(current_, defaults_, codes);
  // The sink receives the full attribute word after every SGR, even when it is unchanged.
  sink_.SetAttributes(current_);
}

// ---------------------------------------------------------------------------
// The writer.

ConsoleStreamBuf::ConsoleStreamBuf(int fd, std::unique_ptr<ConsoleAttributeSink> sink)
    : fd_(fd), sink_(std::move(sink)) {
  // Without a sink there is no translator, and Put writes the bytes straight to fd_.
  if (sink_) translator_ = std::make_unique<SgrTranslator>(*sink_, kDefaultAttributes);
}

ConsoleStreamBuf::~ConsoleStreamBuf() = default;

// The translator branch always reports success, since Write returns nothing to check. The direct
// branch loops over short writes and EINTR, counts a zero-byte write as EIO, keeps only the first
// error in write_error_, and leaves that error in errno.
bool ConsoleStreamBuf::Put(std::string_view bytes) {
  if (translator_) {
    translator_->Write(bytes);
    return true;
  }
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : EIO;
      if (write_error_ == 0) write_error_ = error;
      errno = error;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

ConsoleStreamBuf::int_type ConsoleStreamBuf::overflow(int_type c) {
  // overflow(eof) asks for a flush, and there is nothing buffered; not_eof reports success. No put
  // area is ever set up, so every single character the stream writes arrives here.
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  char ch = traits_type::to_char_type(c);
  return Put(std::string_view(&ch, 1)) ? c : traits_type::eof();
}

std::streamsize ConsoleStreamBuf::xsputn(const char* s, std::streamsize n) {
  // Returning 0 instead of n on failure is what makes the ostream set badbit.
  return Put(std::string_view(s, static_cast<size_t>(n))) ? n : 0;
}

// No sink is passed, so this writer passes bytes through unchanged.
std::unique_ptr<ConsoleStreamBuf> NewConsoleStreamBuf(int fd) {
  return std::make_unique<ConsoleStreamBuf>(fd);
}

}  // namespace sdk::platform
