/*
 * Checks the console layer. ApplySgr turns SGR code lists into console colour attribute bits.
 * ConsoleStreamBuf parses escape sequences out of a byte stream and hands text and attribute
 * changes to a sink. The stream buffer from NewConsoleStreamBuf passes bytes straight to a
 * descriptor. IsTerminal, EchoEnabled and EchoOffGuard report and change a terminal's echo mode;
 * pipes serve as non-terminals and an openpty pair as a real terminal.
 */
#include "sdk/platform/console.h"

#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace sdk::platform {
namespace {

// Yellow, magenta and cyan are mixes of two primary bits and bold is the intensity bit, so each
// expected value can be written as an OR of these names.
constexpr std::uint16_t kWhite = kDefaultAttributes;
constexpr std::uint16_t kRed = kForegroundRed;
constexpr std::uint16_t kGreen = kForegroundGreen;
constexpr std::uint16_t kYellow = kForegroundRed | kForegroundGreen;
constexpr std::uint16_t kMagenta = kForegroundRed | kForegroundBlue;
constexpr std::uint16_t kCyan = kForegroundGreen | kForegroundBlue;
constexpr std::uint16_t kBold = kForegroundIntensity;

// Each case starts from an attribute value and applies a code list, with white as the default; for
// example {33, 1} sets the foreground to red plus green and then adds intensity, giving kYellow |
// kBold.
TEST(ApplySgrTest, MapsCodesToConsoleAttributes) {
  struct Case {
    const char* name;
    std::uint16_t current;
    std::vector<int> codes;
    std::uint16_t want;
  };
  // White foreground on a blue background, which code 44 should give when applied to white.
  const std::uint16_t on_blue = kWhite | kBackgroundBlue;
  // In {38, 5, 1, 32}, the 38;5 selector consumes palette index 1, so only 32 acts and gives plain
  // green with no bold; in {48, 2, 1, 31, 0, 36}, 48;2 consumes three components, leaving 36 for
  // cyan.
  const Case cases[] = {
      // The colour roles the terminal writes.
      {"bold", kWhite, {1}, kWhite | kBold},
      {"yellow bold", kWhite, {33, 1}, kYellow | kBold},
      {"red bold", kWhite, {31, 1}, kRed | kBold},
      {"green bold", kWhite, {32, 1}, kGreen | kBold},
      {"cyan bold", kWhite, {36, 1}, kCyan | kBold},
      {"magenta bold", kWhite, {35, 1}, kMagenta | kBold},
      // Resets.
      {"reset", kRed | kBold | kBackgroundGreen, {0}, kWhite},
      {"empty list resets", kRed | kBold, {}, kWhite},
      {"normal intensity keeps colour", kRed | kBold, {22}, kRed},
      {"default foreground keeps background",
       kRed | kBold | kBackgroundGreen,
       {39},
       kWhite | kBackgroundGreen},
      {"default background keeps foreground",
       kRed | kBackgroundGreen | kBackgroundIntensity,
       {49},
       kRed},
      // A colour change keeps the intensity already set.
      {"colour after bold", kWhite | kBold, {34}, kForegroundBlue | kBold},
      {"background", kWhite, {44}, on_blue},
      {"bright foreground", kWhite, {91}, kRed | kBold},
      {"bright background", kWhite, {102}, kWhite | kBackgroundGreen | kBackgroundIntensity},
      // Extended colours have no attribute; their parameters are not codes.
      {"256 colours skipped", kWhite, {38, 5, 1, 32}, kGreen},
      {"true colour skipped", kWhite, {48, 2, 1, 31, 0, 36}, kCyan},
      {"unknown ignored", kRed, {4, 7, 53}, kRed},
  };
  for (const auto& c : cases) {
    // The case name is streamed into the failure message so a failing row can be told apart.
    EXPECT_EQ(ApplySgr(c.current, kWhite, c.codes), c.want) << c.name;
  }
}

// Records what a console would be told.
class RecordingSink : public ConsoleAttributeSink {
 public:
  // Consecutive text pieces are merged into one event, so the recording does not depend on how the
  // stream buffer splits text between calls; rfind at position 0 is a prefix test.
  void WriteText(std::string_view text) override {
    if (!events.empty() && events.back().rfind("text:", 0) == 0)
      events.back() += text;
    else
      events.push_back("text:" + std::string(text));
  }
  // Attributes are recorded as decimal numbers so they compare with std::to_string of the expected
  // bits.
  void SetAttributes(std::uint16_t a) override { events.push_back("attr:" + std::to_string(a)); }
  std::vector<std::string> events;
};

// The first sequence is cut after ESC[3 and its parameters arrive in the next write, so the buffer
// must hold an incomplete sequence across a flush and apply it only when the final m arrives.
TEST(ConsoleStreamBufTest, TranslatesSgrIntoAttributesEvenWhenSplitAcrossWrites) {
  auto sink = std::make_unique<RecordingSink>();
  // The raw pointer is taken before ownership moves into the buffer; it stays valid while buf
  // lives.
  RecordingSink* seen = sink.get();
  // The descriptor is -1, so the test observes only what the sink records.
  ConsoleStreamBuf buf(-1, std::move(sink));
  std::ostream out(&buf);
  out << "a\x1b[3" << std::flush;
  out << "1;1mred\x1b" << std::flush;
  // This last write has no flush, yet its text is expected among the events.
  out << "[0mz\x1b[K!\x1bxy";
  const std::vector<std::string> want = {
      "text:a",
      "attr:" + std::to_string(kRed | kBold),
      "text:red",
      "attr:" + std::to_string(kWhite),
      // ESC[K has no console meaning and is dropped; a lone ESC is text.
      "text:z!\x1bxy",
  };
  EXPECT_EQ(seen->events, want);
}

// Gives each test a fresh pipe; fds_[0] is the read end and fds_[1] the write end.
class ConsolePipeTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(::pipe(fds_), 0); }
  void TearDown() override {
    ::close(fds_[0]);
    // Drain may already have closed the write end and marked it with -1.
    if (fds_[1] >= 0) ::close(fds_[1]);
  }
  // Closing the write end first lets read return 0 at the end of the data instead of blocking.
  std::string Drain() {
    ::close(fds_[1]);
    fds_[1] = -1;
    std::string got;
    char b[256];
    ssize_t n;
    while ((n = ::read(fds_[0], b, sizeof b)) > 0) got.append(b, static_cast<size_t>(n));
    return got;
  }
  int fds_[2] = {-1, -1};
};

TEST_F(ConsolePipeTest, StandardWriterPassesBytesThroughUnbuffered) {
  auto buf = NewConsoleStreamBuf(fds_[1]);
  std::ostream out(buf.get());
  out << "\x1b[32;1mOK\x1b[0m\n" << 42;
  // No flush: the bytes must already be in the pipe.
  char b[64] = {};
  // A single read with no flush would block if the buffer had held the bytes back. A negative n
  // becomes an empty string rather than a huge length.
  ssize_t n = ::read(fds_[0], b, sizeof b);
  EXPECT_EQ(std::string(b, static_cast<size_t>(n > 0 ? n : 0)), "\x1b[32;1mOK\x1b[0m\n42");
}

// A pipe is not a terminal, and neither is the invalid descriptor -1. Asking a pipe for its echo
// mode fails, and so does creating a guard for it.
TEST_F(ConsolePipeTest, PipeIsNotATerminalAndHasNoEchoMode) {
  EXPECT_FALSE(IsTerminal(fds_[0]));
  EXPECT_FALSE(IsTerminal(-1));
  EXPECT_FALSE(EchoEnabled(fds_[0]).ok());
  auto guard = EchoOffGuard::Create(fds_[0]);
  EXPECT_FALSE(guard.ok());
}

class ConsolePtyTest : public ::testing::Test {
 protected:
  // openpty gives a connected master and slave; the slave side is the terminal whose mode is read
  // and changed.
  void SetUp() override { ASSERT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0); }
  void TearDown() override {
    ::close(master_);
    ::close(slave_);
  }
  int master_ = -1;
  int slave_ = -1;
};

// Echo starts on for a fresh pseudo-terminal. Inside the block, the guard turns echo off but keeps
// canonical line input and installs its own SIGINT handler. Leaving the block restores both.
TEST_F(ConsolePtyTest, EchoOffGuardSilencesTheTerminalOnlyWhileItLives) {
  EXPECT_TRUE(IsTerminal(slave_));
  ASSERT_TRUE(EchoEnabled(slave_).ok());
  ASSERT_TRUE(*EchoEnabled(slave_));
  // Passing a null new action reads the current SIGINT disposition without changing it.
  struct sigaction before {};
  ::sigaction(SIGINT, nullptr, &before);
  {
    auto guard = EchoOffGuard::Create(slave_);
    ASSERT_TRUE(guard.ok()) << guard.error().message();
    EXPECT_FALSE(*EchoEnabled(slave_));
    struct termios mode {};
    ::tcgetattr(slave_, &mode);
    EXPECT_TRUE(mode.c_lflag & ICANON) << "line editing stays on";
    struct sigaction during {};
    ::sigaction(SIGINT, nullptr, &during);
    EXPECT_NE(during.sa_handler, before.sa_handler) << "interrupt is watched";
  }
  // The guard's destructor at the closing brace must have restored echo.
  EXPECT_TRUE(*EchoEnabled(slave_));
  struct sigaction after {};
  ::sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler) << "previous disposition is back";
}

}  // namespace
}  // namespace sdk::platform
