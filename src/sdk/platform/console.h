// The terminal side of the platform seam: whether a descriptor is a console,
// reading without echo, and the colour-capable writer for the standard streams.
//
// The product's colours are ANSI SGR sequences. Terminals on POSIX interpret
// them, so there the writer passes bytes through. A console that cannot
// interpret them (a Windows console without virtual-terminal processing) gets
// them turned into console text attributes by SgrTranslator; that translation
// is kept here, platform-neutral, so it is tested on every platform.
#pragma once

#include <cstdint>
#include <memory>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/base/result.h"

namespace sdk::platform {

// True when `fd` is an open terminal (the console-mode query succeeds).
bool IsTerminal(int fd);

// Whether the terminal on `fd` echoes typed characters.
Result<bool> EchoEnabled(int fd);

// Switches echo off on the terminal `fd` for its lifetime, keeping line
// editing. While it lives, SIGINT and SIGTERM restore the saved terminal mode
// and end the process at once with status 2, so an interrupted password prompt
// never leaves the user's terminal silent. Destruction restores the saved mode
// and the previous signal dispositions. One guard at a time per process.
class EchoOffGuard {
 public:
  // Fails when the terminal mode cannot be read or changed.
  static Result<std::unique_ptr<EchoOffGuard>> Create(int fd);
  ~EchoOffGuard();
  EchoOffGuard(const EchoOffGuard&) = delete;
  EchoOffGuard& operator=(const EchoOffGuard&) = delete;

 private:
  EchoOffGuard() = default;
  struct Saved;
  std::unique_ptr<Saved> saved_;
};

// Console text attributes as the Windows console encodes them.
inline constexpr std::uint16_t kForegroundBlue = 0x0001;
inline constexpr std::uint16_t kForegroundGreen = 0x0002;
inline constexpr std::uint16_t kForegroundRed = 0x0004;
inline constexpr std::uint16_t kForegroundIntensity = 0x0008;
inline constexpr std::uint16_t kBackgroundBlue = 0x0010;
inline constexpr std::uint16_t kBackgroundGreen = 0x0020;
inline constexpr std::uint16_t kBackgroundRed = 0x0040;
inline constexpr std::uint16_t kBackgroundIntensity = 0x0080;
// White on black, the console's usual start.
inline constexpr std::uint16_t kDefaultAttributes =
    kForegroundRed | kForegroundGreen | kForegroundBlue;

// The attributes after applying the SGR parameter list `codes` to `current`;
// `defaults` is what a reset (0, or an empty list) returns to. Bold shows as
// intensity; unknown codes are ignored.
std::uint16_t ApplySgr(std::uint16_t current, std::uint16_t defaults,
                       const std::vector<int>& codes);

// Where translated output goes: plain text and attribute changes.
class ConsoleAttributeSink {
 public:
  virtual ~ConsoleAttributeSink() = default;
  virtual void WriteText(std::string_view text) = 0;
  virtual void SetAttributes(std::uint16_t attributes) = 0;
};

// Splits a byte stream into text and SGR sequences; a sequence may be split
// across writes. Other CSI sequences are dropped, since such a console cannot
// show them.
class SgrTranslator {
 public:
  SgrTranslator(ConsoleAttributeSink& sink, std::uint16_t defaults);
  void Write(std::string_view bytes);

 private:
  enum class State { kText, kEscape, kCsi };
  void Finish(char final_byte);
  ConsoleAttributeSink& sink_;
  std::uint16_t defaults_;
  std::uint16_t current_;
  State state_ = State::kText;
  std::string params_;
};

// An unbuffered stream buffer on `fd`: every write reaches the descriptor at
// once, so output on standard output and standard error keeps its order. With
// a sink the bytes go through SgrTranslator instead. A failed write fails the
// stream (its badbit) and is remembered, so that the end of the run can still
// tell that output was lost after the stream was cleared.
class ConsoleStreamBuf : public std::streambuf {
 public:
  explicit ConsoleStreamBuf(int fd, std::unique_ptr<ConsoleAttributeSink> sink = nullptr);
  ~ConsoleStreamBuf() override;

  // The errno of the first failed write, 0 when every write succeeded.
  int write_error() const { return write_error_; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;

 private:
  bool Put(std::string_view bytes);
  int fd_;
  int write_error_ = 0;
  std::unique_ptr<ConsoleAttributeSink> sink_;
  std::unique_ptr<SgrTranslator> translator_;
};

// The colour-capable writer for `fd`. POSIX terminals, files and pipes take
// the sequences as they are, so this is a pass-through here.
std::unique_ptr<ConsoleStreamBuf> NewConsoleStreamBuf(int fd);

}  // namespace sdk::platform
