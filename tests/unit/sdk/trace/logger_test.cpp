/*
 * Tests the trace loggers. NewLogger's setting picks no logger, standard error, or a file. A file
 * is appended to and created with mode 0600, and an unopenable path falls back to standard error
 * with the reason. Every line is sanitised, and the process-wide logger stays null until
 * SetLogger. Each fixture test runs in a fresh temporary directory, so relative log paths are
 * created, and removed, there.
 */
#include "sdk/trace/logger.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "sdk/terminal/color.h"

namespace sdk::trace {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  // Streams the whole file buffer at once; binary mode keeps the bytes as written, so line ends
  // compare exactly.
  ss << in.rdbuf();
  return ss.str();
}

// Runs the test in a fresh directory, so relative trace paths land there.
class LoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    char tmpl[] = "/tmp/krest-trace-XXXXXX";
    // mkdtemp replaces the XXXXXX in tmpl and creates the directory; the fixture assumes that
    // succeeds.
    dir_ = mkdtemp(tmpl);
    fs::current_path(dir_);
  }
  void TearDown() override {
    // Leaving the directory before removing it keeps later tests from running in a deleted working
    // directory.
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  fs::path old_, dir_;
};

TEST_F(LoggerTest, SettingChoosesTheDestination) {
  for (auto off : {"", "false", "False", "FALSE"}) EXPECT_FALSE(NewLogger(off)->Enabled()) << off;
  for (auto on : {"true", "TRUE", "True"}) {
    auto logger = NewLogger(on);
    EXPECT_TRUE(logger->Enabled()) << on;
    // These values trace to the terminal, so no file named after the value may appear.
    EXPECT_FALSE(fs::exists(dir_ / on));
  }
  // Anything else is a file path, with its case kept.
  NewLogger("My.Log")->Traceln("hello");
  EXPECT_EQ(ReadAll(dir_ / "My.Log"), "hello\n");
  EXPECT_FALSE(fs::exists(dir_ / "my.log"));
}

TEST_F(LoggerTest, FileIsAppendedAndPrivate) {
  {
    auto first = NewLogger("trace.log");
    first->Tracef("%s run", "first");
  }
  auto second = NewLogger("trace.log");
  second->Traceln("second", 2);
  second->Print({Value("a"), Value("b"), Value(1), Value(2)});
  second->Tracef("ends\n");
  // An empty format still ends a line, which gives the final "\n" in the expected text.
  second->Tracef("");
  EXPECT_EQ(ReadAll(dir_ / "trace.log"), "first run\nsecond 2\nab1 2\nends\n\n");
  struct stat st {};
  ASSERT_EQ(::stat((dir_ / "trace.log").c_str(), &st), 0);
  // Only the permission bits are compared; 0600 means only the owner may read and write the file.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(LoggerTest, UnopenableFileFallsBackToStandardErrorWithTheReason) {
  ::testing::internal::CaptureStderr();
  auto logger = NewLogger("missing/dir/trace.log");
  logger->Traceln("still traced");
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err,
            "An error occurred when creating log file 'missing/dir/trace.log':\n"
            "open missing/dir/trace.log: No such file or directory\n\n"
            "still traced\n");
  // After reporting the failure the logger writes to standard error, so it still counts as
  // enabled.
  EXPECT_TRUE(logger->Enabled());
}

// Lines that carry a service's answer (an error text, a URL from a listing)
// are sanitised like the dumps, in every form of call.
TEST_F(LoggerTest, EveryLineIsSanitised) {
  auto logger = NewLogger("trace.log");
  logger->Tracef("helpers: error returned: %v",
                 R"(message: {"access_token" : "AT, 1","token_type":"Bearer"})");
  logger->Traceln("request next page:", "https://h/v2/x?client_secret=CS&limit=2");
  logger->Print({Value("Authorization: "), Value("Bearer T")});
  EXPECT_EQ(ReadAll(dir_ / "trace.log"),
            "helpers: error returned: message: {\"access_token\":\"[PRIVATE DATA HIDDEN]\","
            "\"token_type\":\"Bearer\"}\n"
            "request next page: https://h/v2/x?client_secret=[PRIVATE DATA HIDDEN]&limit=2\n"
            "Authorization: [PRIVATE DATA HIDDEN]\n");
}

TEST(ProcessLogger, IsNullUntilSet) {
  EXPECT_FALSE(Logger().Enabled());
  std::ostringstream out;
  SetLogger(NewStreamLogger(out));
  Logger().Traceln(">> GetInstances:", std::vector<std::string>{"a", "b"});
  EXPECT_EQ(out.str(), ">> GetInstances: [a b]\n");
  // Passing nullptr puts the null logger back, so later tests see tracing off.
  SetLogger(nullptr);
  EXPECT_FALSE(Logger().Enabled());
}

}  // namespace
}  // namespace sdk::trace
