// The login in the host configuration survives what can happen to a run and
// to the file: kills at any moment, parallel runs, a file owned by another
// user, a symbolic link, a read-only file, a directory that takes no new
// files, bytes that are not UTF-8, and temporary files of killed runs.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "tests/e2e/support/plugin_run.h"

namespace krest::e2e {
namespace login_test {

namespace fs = std::filesystem;
using nlohmann::json;

// Used as both uid and gid when files are handed to another user or a child drops root.
constexpr uid_t kNobody = 65534;

// Reads in binary mode so that bytes that are not UTF-8 come back unchanged for comparison.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Truncates first, so the file holds exactly the given bytes.
void Put(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// Returns 0 when stat fails. Comparing inodes tells a rewrite in place from a replacement by
// rename.
ino_t Inode(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A krest child started with fork and exec, so that the test can kill it at
// any moment or run it as another user.
class Child {
 public:
  // The binary is taken from KREST_BIN_DIR, or build/bin by default. argv and envp point into
  // argv_s and env and are built before fork, so the child only has to make system calls. stdin
  // reads /dev/null, and stdout and stderr both go to the out file. Setup failures exit with 125,
  // and a returning execve exits with 126. Groups are cleared and the gid is set before setuid,
  // since these calls need the privilege that setuid gives up.
  Child(const Platform& p, const std::vector<std::string>& args, const std::string& out,
        int uid = -1) {
    std::vector<std::string> env = p.Environment();
    std::vector<std::string> argv_s = {
        std::string(getenv("KREST_BIN_DIR") ? getenv("KREST_BIN_DIR") : "build/bin") + "/krest"};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char*> argv, envp;
    for (auto& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string work = p.dir() + "/work";
    pid_ = ::fork();
    // The parent returns here with the child's pid; only the child, where fork gives 0, continues.
    if (pid_ != 0) return;
    // Only async-signal-safe calls from here on.
    int in = ::open("/dev/null", O_RDONLY);
    int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (in < 0 || o < 0 || ::dup2(in, 0) < 0 || ::dup2(o, 1) < 0 || ::dup2(o, 2) < 0) _exit(125);
    if (::chdir(work.c_str()) != 0) _exit(125);
    if (uid >= 0) {
      if (::setgroups(0, nullptr) != 0 || ::setgid(static_cast<gid_t>(uid)) != 0 ||
          ::setuid(static_cast<uid_t>(uid)) != 0)
        _exit(125);
    }
    ::execve(argv[0], argv.data(), envp.data());
    _exit(126);
  }

  pid_t pid() const { return pid_; }
  // Never blocks. The status is cached once reaped, and a signal death is reported as 128 plus the
  // signal number.
  bool Exited() {
    if (status_ >= 0) return true;
    int w = 0;
    if (::waitpid(pid_, &w, WNOHANG) != pid_) return false;
    status_ = WIFEXITED(w) ? WEXITSTATUS(w) : 128 + WTERMSIG(w);
    return true;
  }
  // Blocks, and calls waitpid again until it reaps this child, for example after an interrupted
  // call.
  int Wait() {
    int w = 0;
    while (status_ < 0) {
      if (::waitpid(pid_, &w, 0) == pid_)
        status_ = WIFEXITED(w) ? WEXITSTATUS(w) : 128 + WTERMSIG(w);
    }
    return status_;
  }
  // Sends SIGKILL only if the child has not been reaped yet. A child that already exited returns
  // its own status, so the caller counts only real kills as 128 + SIGKILL.
  int Kill() {
    if (status_ < 0) ::kill(pid_, SIGKILL);
    return Wait();
  }

 private:
  pid_t pid_ = -1;
  int status_ = -1;
};

class LoginTest : public ::testing::Test {
 protected:
  // A platform start failure stops SetUp through the ASSERT. The HostOnly member added below is
  // later required by Complete after every run.
  void SetUp() override {
    auto started = Platform::Start();
    ASSERT_TRUE(started.ok()) << started.error().message();
    p_ = std::move(started.value());
    // A member only the host CLI knows: every write must keep it.
    json config = Config();
    config["HostOnly"] = {{"kept", true}, {"n", 12345678901234567890.0}};
    Put(config_path(), config.dump(2));
  }

  std::string config_path() const { return p_->dir() + "/arvctl/config.json"; }
  json Config() const { return json::parse(Slurp(config_path())); }
  std::string out_path() const { return p_->dir() + "/child.out"; }

  // The stored refresh token is the one the identity service takes now.
  bool LoginKept() {
    // A textual search that depends on the exact "key": "value" spacing of the written file.
    return Slurp(config_path())
               .find("\"IAMRefreshToken\": \"" + p_->emu().refresh_token() + "\"") !=
           std::string::npos;
  }

  // A renewal that a killed run began finishes in a process of its own,
  // which holds the file's update lock until the new tokens are saved.
  void WaitForRenewal() const {
    // With no lock file, no renewal can be pending. Otherwise the exclusive flock blocks until the
    // renewing process releases it, is retried on EINTR, and is released by close.
    const int fd = ::open((config_path() + ".lock").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    ::close(fd);
  }

  size_t IdentityRequests() const {
    size_t n = 0;
    // Counts journal entries whose path starts with /identity.
    for (const auto& r : p_->emu().Journal()) n += r.path.rfind("/identity", 0) == 0;
    return n;
  }

  std::unique_ptr<Platform> p_;
};

// Every member the file held before, and valid JSON.
::testing::AssertionResult Complete(const std::string& text) {
  // Parses without exceptions, so invalid JSON becomes a discarded value and a readable failure.
  json config = json::parse(text, nullptr, false);
  if (config.is_discarded()) return ::testing::AssertionFailure() << "not JSON: " << text;
  for (const char* member : {"APIEndpoint", "IAMEndpoint", "IAMToken", "IAMRefreshToken", "Account",
                             "Locale", "HostOnly"}) {
    if (!config.contains(member))
      return ::testing::AssertionFailure() << "no " << member << " in " << text;
  }
  return ::testing::AssertionSuccess();
}

// KREST_LOGIN_KILL_RUNS overrides the default of 200 runs. The seed is put in the trace so a
// failing sequence can be repeated.
TEST_F(LoginTest, KilledRunsLeaveACompleteFileWithBothTokensOfOneAnswer) {
  int runs = 200;
  if (const char* n = getenv("KREST_LOGIN_KILL_RUNS")) runs = std::atoi(n);
  std::random_device seed_source;
  const unsigned seed = seed_source();
  std::mt19937 rng(seed);
  SCOPED_TRACE("seed " + std::to_string(seed));

  // How long a whole run takes here sets the range of the random moments.
  auto start = std::chrono::steady_clock::now();
  // One whole run is timed here; random kill moments fall between 0 and that time, with at least
  // 1000 µs.
  ASSERT_EQ(Child(*p_, {"instances"}, out_path()).Wait(), 0) << Slurp(out_path());
  const auto whole = std::chrono::steady_clock::now() - start;
  const long range_us =
      std::max<long>(1000, std::chrono::duration_cast<std::chrono::microseconds>(whole).count());

  int lost = 0, killed = 0, in_flight = 0;
  for (int i = 0; i < runs; ++i) {
    const json old = Config();
    const std::string before = p_->emu().refresh_token();
    Child child(*p_, {"instances"}, out_path());
    // Even runs are killed at a random moment. Odd runs spin until the emulator's refresh token
    // changes, or the child exits, and are killed then.
    const bool at_answer = i % 2 == 1;
    if (!at_answer) {
      std::this_thread::sleep_for(
          std::chrono::microseconds(std::uniform_int_distribution<long>(0, range_us)(rng)));
    } else {
      // Right after the identity service answered.
      while (p_->emu().refresh_token() == before && !child.Exited()) std::this_thread::yield();
    }
    killed += child.Kill() == 128 + SIGKILL;
    // Waits for any detached renewal to save before the file is read.
    WaitForRenewal();
    const std::string text = Slurp(config_path());
    ASSERT_TRUE(Complete(text)) << "run " << i;
    const json now = json::parse(text);
    // Both tokens of one answer, or both as they were: never half a renewal.
    const bool renewed = now["IAMRefreshToken"] != old["IAMRefreshToken"];
    EXPECT_EQ(now["IAMToken"] != old["IAMToken"], renewed) << "run " << i << ": " << text;
    if (LoginKept()) continue;
    ++(at_answer ? in_flight : lost);
    ADD_FAILURE() << "run " << i << " lost the login"
                  << (at_answer ? " killed right after the identity answer" : "");
    // Log in again so that the remaining runs still count.
    json config = now;
    config["IAMRefreshToken"] = p_->emu().refresh_token();
    Put(config_path(), config.dump(2));
  }
  // runs - runs / 2 is the count of even runs. For example, 201 runs gives 101 random kills and
  // 100 kills at the answer.
  std::printf(
      "%d runs, %d killed; logins lost: %d of %d at random moments, %d of %d right after the "
      "identity answer\n",
      runs, killed, lost, runs - runs / 2, in_flight, runs / 2);
  // Nothing to log in again for.
  EXPECT_EQ(Child(*p_, {"instances"}, out_path()).Wait(), 0) << Slurp(out_path());
  EXPECT_TRUE(LoginKept());
}

// Each child has its own output file. One identity request per run, eight in all, shows that every
// run renewed exactly once.
TEST_F(LoginTest, ParallelRunsAllSucceedAndKeepEachOthersChanges) {
  constexpr int kRuns = 8;
  std::vector<std::unique_ptr<Child>> children;
  for (int i = 0; i < kRuns; ++i)
    children.push_back(std::make_unique<Child>(*p_, std::vector<std::string>{"instances"},
                                               out_path() + std::to_string(i)));
  for (int i = 0; i < kRuns; ++i)
    EXPECT_EQ(children[i]->Wait(), 0) << Slurp(out_path() + std::to_string(i));
  EXPECT_TRUE(Complete(Slurp(config_path())));
  EXPECT_TRUE(LoginKept());
  EXPECT_EQ(IdentityRequests(), size_t{kRuns});
}

// The run itself is root's, yet both the file and the lock file it creates must stay owned by
// kNobody.
TEST_F(LoginTest, RootKeepsTheOwnerOfAUsersFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can run on another user's file";
  const std::string dir = p_->dir() + "/arvctl";
  ASSERT_EQ(::chown(dir.c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(::chown(config_path().c_str(), kNobody, kNobody), 0);
  EXPECT_EQ(Child(*p_, {"instances"}, out_path()).Wait(), 0) << Slurp(out_path());
  EXPECT_TRUE(LoginKept());
  for (const std::string& path : {config_path(), config_path() + ".lock"}) {
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0) << path;
    EXPECT_EQ(st.st_uid, kNobody) << path;
    EXPECT_EQ(st.st_gid, kNobody) << path;
  }
}

// The link is relative. After the run the path must still be a link, and the target must hold the
// complete configuration.
TEST_F(LoginTest, ALinkedFileIsUpdatedThroughTheLink) {
  fs::create_directories(p_->dir() + "/dotfiles");
  const std::string target = p_->dir() + "/dotfiles/config.json";
  fs::rename(config_path(), target);
  fs::create_symlink("../dotfiles/config.json", config_path());
  EXPECT_EQ(Child(*p_, {"instances"}, out_path()).Wait(), 0) << Slurp(out_path());
  EXPECT_TRUE(fs::is_symlink(config_path()));
  EXPECT_TRUE(Complete(Slurp(target)));
  EXPECT_TRUE(LoginKept());
}

// Exit status 2 with a configuration error. Content and mode stay unchanged, and no identity
// request was made, so the stored refresh token is still the valid one.
TEST_F(LoginTest, AReadOnlyFileIsAnErrorAndStaysAsItIs) {
  const std::string before = Slurp(config_path());
  fs::permissions(config_path(), fs::perms::owner_read);
  EXPECT_EQ(Child(*p_, {"instances"}, out_path()).Wait(), 2);
  EXPECT_NE(Slurp(out_path()).find("configuration error: "), std::string::npos)
      << Slurp(out_path());
  EXPECT_EQ(Slurp(config_path()), before);
  EXPECT_EQ(fs::status(config_path()).permissions() & fs::perms::all, fs::perms::owner_read);
  EXPECT_EQ(IdentityRequests(), 0u) << "the refresh token must not be spent";
}

// Runs as an ordinary user, since directory permissions do not bind root.
TEST_F(LoginTest, ADirectoryThatTakesNoNewFileGetsTheFileWrittenInPlace) {
  const std::string dir = p_->dir() + "/arvctl";
  const bool root = ::geteuid() == 0;
  // As root, the child runs as kNobody. The test directory, work and home are made readable and
  // traversable by others, work and home are handed to kNobody, and ca.pem is made readable to
  // others.
  if (root) {
    for (const std::string& d : {p_->dir(), p_->dir() + "/work", p_->dir() + "/home"})
      fs::permissions(d, fs::perms::owner_all | fs::perms::others_exec | fs::perms::others_read,
                      fs::perm_options::replace);
    ASSERT_EQ(::chown((p_->dir() + "/work").c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chown((p_->dir() + "/home").c_str(), kNobody, kNobody), 0);
    fs::permissions(p_->dir() + "/ca.pem", fs::perms::others_read, fs::perm_options::add);
  }
  // What the run creates besides the host configuration exists already.
  fs::create_directories(dir + "/plugins/krest");
  fs::create_directories(dir + "/.cf");
  Put(dir + "/.cf/config.json", "{}");
  if (root) {
    for (const std::string& path : {dir, dir + "/plugins", dir + "/plugins/krest", dir + "/.cf",
                                    dir + "/.cf/config.json", config_path()})
      ASSERT_EQ(::chown(path.c_str(), kNobody, kNobody), 0) << path;
    Put(out_path(), "");
    ASSERT_EQ(::chown(out_path().c_str(), kNobody, kNobody), 0);
  }
  // The directory becomes read and search only, so no file can be created in it. The unchanged
  // inode after the run proves the file was rewritten in place.
  const ino_t inode = Inode(config_path());
  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
  EXPECT_EQ(Child(*p_, {"instances"}, out_path(), root ? int(kNobody) : -1).Wait(), 0)
      << Slurp(out_path());
  // Write permission on the directory is restored before the checks.
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
  EXPECT_EQ(Inode(config_path()), inode) << "written in place";
  EXPECT_TRUE(Complete(Slurp(config_path())));
  EXPECT_TRUE(LoginKept());
}

TEST_F(LoginTest, BytesThatAreNotUtf8AreWrittenBackAsRead) {
  std::string text = Slurp(config_path());
  text.insert(text.rfind('}'), ",\n  \"Odd\xFF\": \"v\xFE\\u00e9\"\n");
  Put(config_path(), text);
  EXPECT_EQ(Child(*p_, {"instances"}, out_path()).Wait(), 0) << Slurp(out_path());
  EXPECT_NE(Slurp(config_path()).find("\"Odd\xFF\": \"v\xFE\xC3\xA9\""), std::string::npos)
      << Slurp(config_path());
  EXPECT_TRUE(LoginKept());
}

TEST_F(LoginTest, TemporaryFilesOfDeadRunsAreRemoved) {
  // A child that exits at once is reaped, and its pid names the dead run's temporary file. The
  // file named with the test's own live pid must survive the run.
  pid_t dead = ::fork();
  if (dead == 0) _exit(0);
  ASSERT_GT(dead, 0);
  ::waitpid(dead, nullptr, 0);
  const std::string stale = config_path() + ".tmp-" + std::to_string(dead) + "-1";
  const std::string live = config_path() + ".tmp-" + std::to_string(::getpid()) + "-1";
  Put(stale, "{\"IAMRefreshToken\": \"secret\"");
  Put(live, "{");
  EXPECT_EQ(Child(*p_, {"instances"}, out_path()).Wait(), 0) << Slurp(out_path());
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(live)) << "a running process's file is its own";
}

}  // namespace login_test
}  // namespace krest::e2e
