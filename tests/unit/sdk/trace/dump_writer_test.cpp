/*
 * Tests the trace dump writer by sending request and response dumps through a stream logger into a
 * string and comparing the whole text. The fixture sets TZ for each test and, in TearDown,
 * restores the caller's TZ and turns colours back on, so timestamps and bold headings stay
 * deterministic. The tests check three things: sensitive headers are replaced, multipart and
 * binary bodies become placeholders, and a failed dump is logged together with its error text.
 */
#include "sdk/trace/dump_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <sstream>

#include "sdk/terminal/color.h"
#include "sdk/trace/logger.h"

namespace sdk::trace {
namespace {

// Sets TZ for the test and restores it afterwards.
class ZoneTest : public ::testing::Test {
 protected:
  void UseZone(const char* zone) {
    setenv("TZ", zone, 1);
    // tzset makes the C library reread TZ; without it the next local-time conversion would keep
    // the previous zone and the offsets below would not change.
    tzset();
  }
  void TearDown() override {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
    sdk::terminal::SetColorsOff(false);
  }
  // Captured when the fixture is constructed, before any UseZone call, so TearDown puts back
  // exactly what the process had, including having no TZ at all.
  std::optional<std::string> old_ =
      std::getenv("TZ") ? std::optional<std::string>(std::getenv("TZ")) : std::nullopt;
};

TEST_F(ZoneTest, Rfc3339WithLocalOffset) {
  auto t = std::chrono::system_clock::from_time_t(1714557600);  // 2024-05-01 10:00:00 UTC
  UseZone("UTC");
  EXPECT_EQ(FormatRfc3339(t), "2024-05-01T10:00:00Z");
  UseZone("Europe/Berlin");
  // The 999 milliseconds leave no trace in the text: fractions of a second are dropped, not
  // rounded up to 12:00:01.
  EXPECT_EQ(FormatRfc3339(t + std::chrono::milliseconds(999)), "2024-05-01T12:00:00+02:00");
  UseZone("America/St_Johns");
  // A half-hour zone checks that offset minutes are written: 10:00 UTC minus 2:30 gives 07:30.
  EXPECT_EQ(FormatRfc3339(t), "2024-05-01T07:30:00-02:30");
}

TEST_F(ZoneTest, HeadingsAndPlaceholders) {
  UseZone("UTC");
  sdk::terminal::SetColorsOff(true);
  auto t = std::chrono::system_clock::from_time_t(1714557600);
  std::ostringstream out;
  auto log = NewStreamLogger(out);
  WriteRequestDump(*log, t, std::string("GET / HTTP/1.1\r\nAuthorization: Bearer x\r\n\r\n"),
                   false);
  WriteRequestDump(*log, t, std::string("POST /u HTTP/1.1\r\n\r\n"), true);
  // 152.6 ms is printed as 153ms and 0.4 ms below as 0ms, so the elapsed time is rounded to whole
  // milliseconds.
  WriteResponseDump(*log, t, std::chrono::duration<double, std::milli>(152.6),
                    std::string("HTTP/1.1 200 OK\r\n\r\n{\"a\":\"100%\"}"), false);
  WriteResponseDump(*log, t, std::chrono::duration<double, std::milli>(0.4),
                    std::string("HTTP/1.1 200 OK\r\n\r\n"), true);
  EXPECT_EQ(out.str(),
            "\nREQUEST: [2024-05-01T10:00:00Z]\n"
            "GET / HTTP/1.1\r\nAuthorization: [PRIVATE DATA HIDDEN]\r\n\r\n\n"
            "\nREQUEST: [2024-05-01T10:00:00Z]\nPOST /u HTTP/1.1\r\n\r\n\n"
            "[MULTIPART/FORM-DATA CONTENT HIDDEN]\n"
            "\nRESPONSE: [2024-05-01T10:00:00Z] Elapsed: 153ms\nHTTP/1.1 200 OK\r\n\r\n"
            "{\"a\":\"100%\"}\n"
            "\nRESPONSE: [2024-05-01T10:00:00Z] Elapsed: 0ms\nHTTP/1.1 200 OK\r\n\r\n\n"
            "[SKIP BINARY OCTET-STREAM CONTENT]\n");
}

TEST_F(ZoneTest, HeadingsCarryTheBoldSequencesWithColoursOn) {
  UseZone("UTC");
  sdk::terminal::SetColorsOff(false);
  std::ostringstream out;
  auto log = NewStreamLogger(out);
  auto t = std::chrono::system_clock::from_time_t(0);
  WriteResponseDump(*log, t, std::chrono::duration<double, std::milli>(1),
                    std::string("HTTP/1.1 204 No Content\r\n\r\n"), false);
  EXPECT_EQ(out.str(),
            "\n\x1b[1mRESPONSE:\x1b[0m [1970-01-01T00:00:00Z] \x1b[1mElapsed:\x1b[0m 1ms\n"
            "HTTP/1.1 204 No Content\r\n\r\n\n");
}

TEST(DumpWriter, FailuresToDumpAreReported) {
  std::ostringstream out;
  auto log = NewStreamLogger(out);
  // The %d reaches the output unchanged, so the error text is not used as a format string.
  WriteRequestDump(*log, {}, Error("bad url %d"), false);
  WriteResponseDump(*log, {}, {}, Error("bad body"), false);
  EXPECT_EQ(out.str(),
            "An error occurred while dumping request:\nbad url %d\n"
            "An error occurred while dumping response:\nbad body\n");
}

}  // namespace
}  // namespace sdk::trace
