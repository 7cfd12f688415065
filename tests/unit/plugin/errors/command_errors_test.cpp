/*
 * Tests HandleCommandError. For success it writes nothing. For a plain error it prints "FAILED"
 * and the message verbatim. For an error of the usage kind it prints the command name and the
 * cause, then help taken from the host CLI's standard output. Each fixture test points PATH at a
 * fresh scratch directory, may put a shell script there as the host CLI, runs the report against
 * string streams, and compares the decolorised standard error and the trace text. When the CLI is
 * absent or fails, only the cause is printed and the reason goes to the trace.
 */
#include "plugin/command_errors.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "plugin/errors/usage_error.h"
#include "sdk/terminal/color.h"

namespace krest {
namespace {

// Collects every traced value into one string so tests can compare it exactly; Println adds the
// newline after joining the values.
class CapturingPrinter : public sdk::trace::Printer {
 public:
  void Print(const std::vector<sdk::Value>& values) override { text += sdk::JoinPrint(values); }
  void Printf(std::string_view format, const std::vector<sdk::Value>& values) override {
    text += sdk::FormatValues(format, values);
  }
  void Println(const std::vector<sdk::Value>& values) override {
    text += sdk::JoinPrintln(values) + "\n";
  }
  std::string text;
};

// Runs the report with the real terminal UI on string streams and a search
// path that holds only a scratch directory, where a test may put a fake host
// CLI.
class HandleCommandErrorTest : public testing::Test {
 protected:
  // mkdtemp overwrites the X's in place, so the template must be a writable array. PATH is saved
  // before it is narrowed to the scratch directory so TearDown can restore it.
  void SetUp() override {
    char tmpl[] = "/tmp/krest-cmderr-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    const char* path = std::getenv("PATH");
    saved_path_ = path ? path : "";
    setenv("PATH", dir_.c_str(), 1);
    metadata_.Name = "instances";
  }
  // TearDown runs even after a failed assertion, so PATH is always restored and the fake CLI is
  // removed.
  void TearDown() override {
    setenv("PATH", saved_path_.c_str(), 1);
    std::filesystem::remove_all(dir_);
  }

  // A fake "arvctl" that shows its arguments and its standard input, writes
  // noise to standard error and ends with `status`.
  void InstallHostCli(int status) {
    // The temporary stream closes at the end of the statement, so the script is fully written
    // before chmod makes it executable.
    std::string path = dir_ + "/arvctl";
    std::ofstream(path) << "#!/bin/sh\n"
                           "printf 'HELP %s|%s|%s\\n' \"$1\" \"$2\" \"$3\"\n"
                           "if read -r line; then printf 'stdin:%s\\n' \"$line\"; fi\n"
                           "echo noise >&2\n"
                           "exit "
                        << status << "\n";
    ASSERT_EQ(chmod(path.c_str(), 0755), 0);
  }

  // A fresh TerminalUI is built over the fixture's streams for each report, and reported_ keeps
  // HandleCommandError's result.
  void Report(const sdk::Status& error) {
    sdk::terminal::TerminalUI ui(in_, out_, err_);
    reported_ = HandleCommandError(trace_, ui, *translator_, metadata_, error);
  }

  std::string Err() const { return sdk::terminal::Decolorize(err_.str()); }

  std::string dir_, saved_path_;
  std::istringstream in_;
  std::ostringstream out_, err_;
  CapturingPrinter trace_;
  std::unique_ptr<Translator> translator_ = NewTranslator("en_US");
  CommandMetadata metadata_;
  bool reported_ = false;
};

TEST_F(HandleCommandErrorTest, SuccessPrintsNothing) {
  InstallHostCli(0);
  Report(sdk::Ok());
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(err_.str(), "");
  EXPECT_EQ(trace_.text, "");
  EXPECT_FALSE(reported_);
}

TEST_F(HandleCommandErrorTest, PlainErrorPrintsItsMessageUnformatted) {
  InstallHostCli(0);
  // The % and %s show the message is not used as a format. Its own trailing newline plus the two
  // the report adds give the three at the end.
  Report(sdk::Error("Getting instances failed with: 100% %s broken \n"));
  EXPECT_EQ(Err(), "FAILED\nGetting instances failed with: 100% %s broken \n\n\n");
  EXPECT_EQ(out_.str(), "");
  EXPECT_TRUE(reported_);
}

TEST_F(HandleCommandErrorTest, ErrorWithTheUsageMessageButAnotherKindIsPlain) {
  InstallHostCli(0);
  sdk::Error usage = BuildErrorWithCause("unknown flag `h'");
  // Only the text of the usage error is copied into a plain error, and that loses its kind, so the
  // output has no "Incorrect Usage" line and no help.
  Report(sdk::Error(usage.message()));
  EXPECT_EQ(Err(), "FAILED\nunknown flag `h'\n\n");
}

TEST_F(HandleCommandErrorTest, UsageErrorPrintsCauseAndTheHostHelp) {
  InstallHostCli(0);
  // The HELP line shows the CLI was run as "krest help instances", with the command name taken
  // from metadata_.Name.
  Report(BuildErrorWithCause("unknown flag `h'"));
  // The help is everything the host CLI wrote to standard output, unchanged;
  // its standard input was empty and its standard error is dropped.
  EXPECT_EQ(Err(),
            "FAILED\n"
            "Incorrect Usage of command: instances -> Cause: unknown flag `h'\n"
            "\n"
            "HELP krest|help|instances\n"
            "\n\n");
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(trace_.text, "");
  EXPECT_TRUE(reported_);
}

// No script is installed, so the scratch directory is empty and the help lookup fails. The trace
// names the program it looked for and ends with a space and a newline.
TEST_F(HandleCommandErrorTest, HostCliMissingGivesCauseOnlyAndTracesWhy) {
  Report(
      BuildErrorWithCause("Invalid value `xml' for option `--output'. Allowed values are: "
                          "json or JSON"));
  EXPECT_EQ(Err(),
            "FAILED\n"
            "Incorrect Usage of command: instances -> Cause: Invalid value `xml' for option "
            "`--output'. Allowed values are: json or JSON\n\n");
  EXPECT_TRUE(trace_.text.starts_with("Error in obtaining help for command instances: "))
      << trace_.text;
  EXPECT_NE(trace_.text.find("arvctl"), std::string::npos) << trace_.text;
  EXPECT_TRUE(trace_.text.ends_with(" \n")) << trace_.text;
  EXPECT_TRUE(reported_);
}

// Exit status 3 makes the lookup fail, so the script's HELP output is dropped and the trace
// reports the status instead.
TEST_F(HandleCommandErrorTest, HostCliFailingDropsWhatItPrinted) {
  InstallHostCli(3);
  Report(BuildErrorWithCause("the required arguments `Plan` and `Location` were not provided"));
  EXPECT_EQ(Err(),
            "FAILED\n"
            "Incorrect Usage of command: instances -> Cause: the required arguments `Plan` and "
            "`Location` were not provided\n\n");
  EXPECT_EQ(trace_.text, "Error in obtaining help for command instances: exit status 3 \n");
}

// The search path comes from the environment passed in, not from the process, so a missing
// directory makes the lookup fail.
TEST(GetHelp4CommandTest, LooksTheHostCliUpInTheGivenSearchPath) {
  sdk::platform::MapEnvironment env;
  env.Set("PATH", "/nonexistent-krest-dir");
  auto help = GetHelp4Command("instances", env, sdk::platform::Flavour::kPosix);
  ASSERT_FALSE(help.ok());
  EXPECT_NE(help.error().message().find("arvctl"), std::string::npos);
}

}  // namespace
}  // namespace krest
