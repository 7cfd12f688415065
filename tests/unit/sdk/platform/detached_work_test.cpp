/*
 * Tests RunDetached, which runs a function in a separate process and hands its Result back. Values
 * keep embedded zero bytes, and errors keep message, kind, code and detail. Side effects stay in
 * the child, and a child that exits without an answer becomes an error. The work keeps running
 * when the caller and its whole process group are killed.
 */
#include "sdk/platform/detached_work.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "sdk/platform/files.h"

namespace sdk::platform {
namespace {

TEST(RunDetached, HandsBackTheValueOrTheWholeError) {
  // The three-byte string with an inner NUL checks that the value comes back by length, not as a C
  // string.
  auto value = RunDetached([]() -> Result<std::string> { return std::string("a\0b", 3); });
  ASSERT_TRUE(value.ok()) << value.error().message();
  EXPECT_EQ(*value, std::string("a\0b", 3));

  auto failed = RunDetached(
      []() -> Result<std::string> { return Error("no luck", "SomeKind", 401).WithDetail("body"); });
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message(), "no luck");
  EXPECT_EQ(failed.error().kind(), "SomeKind");
  EXPECT_EQ(failed.error().code(), 401);
  EXPECT_EQ(failed.error().detail(), "body");
}

TEST(RunDetached, WorkInTheChildDoesNotTouchThisProcess) {
  // touched stays 0 because the lambda runs in another process and writes only that process's
  // memory.
  int touched = 0;
  auto value = RunDetached([&]() -> Result<std::string> {
    touched = 1;
    return std::string("done");
  });
  ASSERT_TRUE(value.ok());
  EXPECT_EQ(touched, 0);
}

TEST(RunDetached, AChildThatDiesWithoutAnAnswerIsAnError) {
  // _exit ends the child before it sends any result, and the error text then carries the exit
  // status.
  auto value = RunDetached([]() -> Result<std::string> { ::_exit(3); });
  ASSERT_FALSE(value.ok());
  EXPECT_NE(value.error().message().find("exit status 3"), std::string::npos)
      << value.error().message();
}

// The point of it all: a process killed while the work runs does not stop
// the work, even when its whole process group is killed.
TEST(RunDetached, WorkOutlivesAKilledCaller) {
  const std::string dir = ::testing::TempDir() + "detached-" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  const std::string started = dir + "/started", done = dir + "/done";

  // The caller is forked and moved into its own process group, so kill(-caller) takes down that
  // whole group without touching the test runner.
  const pid_t caller = ::fork();
  ASSERT_GE(caller, 0);
  if (caller == 0) {
    ::setpgid(0, 0);
    (void)RunDetached([&]() -> Result<std::string> {
      (void)WriteFile(started, "", 0600);
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      (void)WriteFile(done, "yes", 0600);
      return std::string();
    });
    ::_exit(0);
  }
  while (!FileExists(started)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ::kill(-caller, SIGKILL);
  // The kill was sent only once the started marker appeared, so it lands during the 300 ms of
  // work.
  int status = 0;
  ::waitpid(caller, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_FALSE(FileExists(done)) << "the work ended before the kill; the test shows nothing";
  // Up to 200 waits of 10 ms, about two seconds, give the surviving work time to write the done
  // marker.
  for (int i = 0; i < 200 && !FileExists(done); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(FileExists(done));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace sdk::platform
