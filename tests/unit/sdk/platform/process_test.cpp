/*
 * Tests RunProcess and ProcessRunner against real programs. The tests cover optional merging of
 * standard error into the output and feeding input while reading output. They also cover the
 * environment and working-directory options, and telling exit status, signal and start failure
 * apart. The last check is that every descriptor opened is closed. Sh wraps a script in /bin/sh
 * -c, and OpenFdCount counts this process's open descriptors so a leak shows as a changed count.
 */
#include "sdk/platform/process.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "sdk/platform/files.h"

namespace sdk::platform {
namespace {

Result<ProcessResult> Sh(const std::string& script, const ProcessOptions& options = {}) {
  return RunProcess("/bin/sh", {"-c", script}, options);
}

// The listing also holds . and .. and the descriptor opendir uses, but these add the same amount
// each call, so only differences between counts are meaningful.
int OpenFdCount() {
  int count = 0;
  DIR* dir = opendir("/proc/self/fd");
  while (readdir(dir) != nullptr) ++count;
  closedir(dir);
  return count;
}

TEST(RunProcess, MergesStandardErrorInWritingOrderOnlyWhenAsked) {
  const std::string script = "echo one; echo two >&2; echo three";
  ProcessOptions merged;
  merged.merge_stderr = true;
  auto run = Sh(script, merged);
  ASSERT_TRUE(run.ok()) << run.error().message();
  EXPECT_EQ(run->out, "one\ntwo\nthree\n");
  // Without merge_stderr, the line written to standard error is missing from out.
  EXPECT_EQ(Sh(script).value().out, "one\nthree\n");
}

TEST(RunProcess, FeedsInputWhileCollectingOutput) {
  // More than a pipe holds in either direction: writing all input before
  // reading any output would block both processes for ever.
  std::string big;
  // Numbers are appended until the text reaches 1 MiB (1048576 bytes), far beyond what a pipe
  // buffers.
  for (int i = 0; big.size() < (1u << 20); ++i) big += std::to_string(i) + "\n";
  ProcessOptions options;
  options.input = big;
  auto echoed = RunProcess("/bin/cat", {}, options);
  ASSERT_TRUE(echoed.ok());
  EXPECT_EQ(echoed->out, big);

  // Input only up to the first line feed, as a pass phrase reader takes it.
  options.input = "secret\nrest";
  // read -r takes input only up to the first line feed, so rest is never printed.
  EXPECT_EQ(Sh("read -r line; printf '[%s]' \"$line\"", options).value().out, "[secret]");
  // No input: the null device, which ends at once.
  EXPECT_EQ(RunProcess("/usr/bin/wc", {"-c"}).value().out, "0\n");
}

TEST(RunProcess, ChildThatIgnoresItsInputDoesNotKillTheCaller) {
  ProcessOptions options;
  // 4 MiB of input is offered to a shell that closes its standard input at once, so most of it can
  // never be read. The run must still succeed with the child's output, and the caller must have no
  // SIGPIPE pending.
  options.input = std::string(4u << 20, 'x');
  auto run = Sh("exec 0<&-; echo done", options);
  ASSERT_TRUE(run.ok()) << run.error().message();
  EXPECT_EQ(run->out, "done\n");
  sigset_t pending;
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

TEST(RunProcess, AppliesEnvironmentOverridesAndWorkingDirectory) {
  setenv("KREST_PROCESS_TEST_KEEP", "kept", 1);
  setenv("KREST_PROCESS_TEST_DROP", "dropped", 1);
  ProcessOptions options;
  // A nullopt value removes the variable from the child's environment. ${VAR-unset} prints unset
  // only for an unset variable, not for an empty one.
  options.env = {{"KREST_PROCESS_TEST_SET", "set"}, {"KREST_PROCESS_TEST_DROP", std::nullopt}};
  options.dir = "/usr";
  auto run =
      Sh("echo \"$KREST_PROCESS_TEST_KEEP ${KREST_PROCESS_TEST_DROP-unset} "
         "$KREST_PROCESS_TEST_SET\"; pwd",
         options);
  ASSERT_TRUE(run.ok());
  EXPECT_EQ(run->out, "kept unset set\n/usr\n");
  unsetenv("KREST_PROCESS_TEST_KEEP");
  unsetenv("KREST_PROCESS_TEST_DROP");
}

TEST(RunProcess, TellsExitStatusSignalAndStartFailureApart) {
  auto exited = Sh("exit 3");
  ASSERT_TRUE(exited.ok());
  EXPECT_FALSE(exited->Succeeded());
  EXPECT_EQ(exited->Describe(), "exit status 3");

  auto killed = Sh("kill -9 $$");
  ASSERT_TRUE(killed.ok());
  EXPECT_EQ(killed->signal, 9);
  // A signalled child is reported with exit_status 137, that is 128 plus signal 9, and Describe
  // names the signal instead.
  EXPECT_EQ(killed->exit_status, 137);
  EXPECT_EQ(killed->Describe(), "signal: 9");

  EXPECT_TRUE(Sh("true").value().Succeeded());

  auto absent = RunProcess("/nonexistent/program", {});
  ASSERT_FALSE(absent.ok());
  EXPECT_TRUE(absent.error().Is(kStartFailed));
  ProcessOptions bad_dir;
  bad_dir.dir = "/nonexistent/dir";
  // A working directory that does not exist is a start failure, not an exit status.
  EXPECT_TRUE(Sh("true", bad_dir).error().Is(kStartFailed));
}

TEST(RunProcess, LeavesNoDescriptorOpenOnAnyPath) {
  const int before = OpenFdCount();
  ProcessOptions fed;
  fed.input = "data";
  fed.merge_stderr = true;
  ProcessOptions bad_dir = fed;
  bad_dir.dir = "/nonexistent/dir";
  // Each round passes through a fed run with merged output, a bad directory and a missing program.
  // Repeating the rounds three times makes a leak on any of these paths change the count.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Sh("cat; echo err >&2", fed).value().out, "dataerr\n");
    EXPECT_FALSE(Sh("true", bad_dir).ok());
    EXPECT_FALSE(RunProcess("/nonexistent/program", {}, fed).ok());
  }
  EXPECT_EQ(OpenFdCount(), before);
}

TEST(ProcessRunner, FindsProgramsOnTheGivenSearchPath) {
  MapEnvironment env(std::map<std::string, std::string>{{"PATH", "/nonexistent:/bin"}});
  ProcessRunner runner(env, Flavour::kPosix);
  auto run = runner.Run("sh", {"-c", "echo found"});
  ASSERT_TRUE(run.ok());
  EXPECT_EQ(run->out, "found\n");
  auto missing = runner.Run("krest-no-such-program", {});
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().Is(kNotFound));
  // The lookup error names the program and the $PATH search.
  EXPECT_EQ(missing.error().message(),
            "exec: \"krest-no-such-program\": executable file not found in $PATH");
}

}  // namespace
}  // namespace sdk::platform
