/*
 * Tests environment and file helpers. These cover home directory and path rules for the Windows
 * and POSIX flavours over a map environment, and first-non-empty lookup. They also cover plain and
 * atomic writes with file modes, stale temporary removal under an update lock, read error kinds,
 * private directory creation, and finding and running programs via PATH without a shell. File
 * tests run in a temporary directory made in SetUp and removed in TearDown.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "sdk/platform/env.h"
#include "sdk/platform/files.h"
#include "sdk/platform/process.h"

namespace sdk::platform {
namespace {

TEST(UserHomeDir, FollowsEachFlavoursRules) {
  // On Windows, HOMEDRIVE plus HOMEPATH wins over USERPROFILE, which is used when they are absent;
  // the POSIX flavour reads HOME.
  MapEnvironment win({{"HOMEDRIVE", "C:"}, {"HOMEPATH", "\\Users\\a"}, {"USERPROFILE", "D:\\p"}});
  EXPECT_EQ(UserHomeDir(win, Flavour::kWindows), "C:\\Users\\a");
  MapEnvironment profile_only({{"USERPROFILE", "D:\\p"}, {"HOME", "/home/x"}});
  EXPECT_EQ(UserHomeDir(profile_only, Flavour::kWindows), "D:\\p");
  EXPECT_EQ(UserHomeDir(profile_only, Flavour::kPosix), "/home/x");
  EXPECT_EQ(JoinPath("C:\\Users\\a", ".arvctl", Flavour::kWindows), "C:\\Users\\a\\.arvctl");
}

TEST(FirstSet, SkipsEmptyValues) {
  MapEnvironment env({{"A", ""}, {"B", "b"}});
  // An empty value counts as unset, so A is skipped; when no name is set the result is the empty
  // string.
  EXPECT_EQ(FirstSet(env, {"A", "B"}), "b");
  EXPECT_EQ(FirstSet(env, {"A", "C"}), "");
}

class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the trailing XXXXXX in place, so the template must be a writable array.
    char tmpl[] = "/tmp/krest-files-XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override { std::system(("rm -rf " + dir_).c_str()); }
  std::string dir_;
};

TEST_F(TempDir, AtomicWriteReplacesWithModeAndLeavesNoTemporary) {
  std::string path = dir_ + "/config.json";
  // The write functions return an empty optional error on success, hence ASSERT_FALSE.
  ASSERT_FALSE(WriteFile(path, "old", 0644));
  ASSERT_FALSE(WriteFileAtomic(path, "new", 0600));
  EXPECT_EQ(ReadFile(path).value(), "new");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Listing every entry, hidden ones included, shows the atomic write left nothing beside the
  // file.
  auto listing = RunProcess("/bin/ls", {"-A", dir_});
  ASSERT_TRUE(listing.ok());
  EXPECT_EQ(listing->out, "config.json\n");
}

// A killed run's update may still be finished by the process it handed the
// update lock to; its temporary goes only once nobody holds that lock.
TEST_F(TempDir, StaleTemporariesStayWhileTheUpdateLockIsHeld) {
  const std::string path = dir_ + "/config.json";
  // The name has the path.tmp-<number>-<number> shape that the clean-up treats as a leftover
  // temporary.
  const std::string stale = path + ".tmp-999999999-1";
  ASSERT_FALSE(WriteFile(path, "{}", 0600));
  ASSERT_FALSE(WriteFile(stale, "{", 0600));
  {
    auto update = FileUpdate::Begin(path);
    ASSERT_TRUE(update.ok()) << update.error().message();
    // While this update holds the lock, clean-up must keep the temporary; once the block releases
    // the lock, the next call removes it.
    RemoveStaleTemporaries(path);
    EXPECT_TRUE(FileExists(stale));
  }
  RemoveStaleTemporaries(path);
  EXPECT_FALSE(FileExists(stale));
}

TEST_F(TempDir, ReadErrorsCarryTheirKind) {
  EXPECT_TRUE(ReadFile(dir_ + "/missing").error().Is(kNotFound));
  EXPECT_TRUE(ReadFile(dir_).error().Is(kIsDirectory));
  // Writing atomically to a path that is a directory returns an error.
  EXPECT_TRUE(WriteFileAtomic(dir_, "x").has_value());
}

TEST_F(TempDir, MakeDirsCreatesParentsPrivately) {
  std::string deep = dir_ + "/a/b/c";
  ASSERT_FALSE(MakeDirs(deep));
  struct stat st;
  ASSERT_EQ(stat((dir_ + "/a").c_str(), &st), 0);
  // Intermediate directories such as a are created with mode 0700.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(IsDirectory(deep));
}

TEST_F(TempDir, FindsExecutablesOnPathAndRunsWithoutShell) {
  std::string script = dir_ + "/tool";
  ASSERT_FALSE(WriteFile(script, "#!/bin/sh\necho \"[$1]\"; echo err >&2; exit 3\n", 0755));
  MapEnvironment env({{"PATH", "/nonexistent:" + dir_}});
  auto found = FindExecutable("tool", env, Flavour::kPosix);
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(found.value(), script);
  // The whole string reaches the script as the single argument $1, so the semicolon never runs a
  // command. The stderr line is left out of out, and exit status 3 is reported without failing the
  // call.
  auto run = RunProcess(found.value(), {"a b; echo injected"});
  ASSERT_TRUE(run.ok());
  EXPECT_EQ(run->out, "[a b; echo injected]\n");
  EXPECT_EQ(run->exit_status, 3);
  EXPECT_FALSE(
      FindExecutable("tool",
                     MapEnvironment(std::map<std::string, std::string>{{"PATH", "/nonexistent"}}),
                     Flavour::kPosix)
          .ok());
  EXPECT_FALSE(RunProcess(dir_ + "/absent", {}).ok());
}

}  // namespace
}  // namespace sdk::platform
