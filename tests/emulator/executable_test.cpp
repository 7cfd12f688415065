// The platform-emulator executable and scripts/emulator-env.sh, as scripts
// and people use them.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "https_client.h"

// Passed to posix_spawn so each child inherits the test's own environment, including any overrides
// set for the run.
extern char** environ;

namespace emulator_test {
namespace {

namespace fs = std::filesystem;

// Uses the environment override when it is set and non-empty; otherwise it goes two levels up from
// the running test binary and into bin, so /b/tests/executable_test gives /b/bin.
fs::path BinDir() {
  if (const char* dir = std::getenv("KREST_BIN_DIR"); dir != nullptr && *dir != '\0') return dir;
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin";
}

fs::path SourceDir() {
  if (const char* dir = std::getenv("KREST_SOURCE_DIR"); dir != nullptr && *dir != '\0') return dir;
  return fs::path(__FILE__).parent_path().parent_path().parent_path();
}

// A file that cannot be opened yields an empty string rather than an error, so the caller's later
// checks are what report it.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// mkdtemp rewrites the trailing XXXXXX in place inside the string's buffer; an empty path signals
// failure, which every caller asserts against.
fs::path MakeTempDir() {
  std::string pattern = ::testing::TempDir() + "emulator-exe-XXXXXX";
  char* made = mkdtemp(pattern.data());
  return made == nullptr ? fs::path() : fs::path(made);
}

// A child process whose standard output is read through a pipe; killed and
// reaped on destruction if still running.
class Child {
 public:
  // argv[0] is used as a path with no PATH search, and the argument strings must stay alive during
  // the call because argv only holds their c_str pointers; output is then read through ReadLine,
  // and the process ends through Stop or the destructor.
  bool Spawn(const std::vector<std::string>& args) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output goes into the pipe, and the child gets no copy of the read end,
    // so only the parent holds it.
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int rc = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Closing the parent's write end leaves the child as the only writer, so ReadLine sees end of
    // file once the child exits.
    close(fds[1]);
    out_ = fds[0];
    return rc == 0;
  }

  // Reads standard output until a full line arrives or 10 seconds pass.
  std::string ReadLine() {
    std::string line;
    char c;
    // Reads one byte at a time so nothing after the newline is consumed; a timeout, error or end
    // of file stops early and returns the partial line, which is empty if nothing came.
    while (line.empty() || line.back() != '\n') {
      pollfd p{out_, POLLIN, 0};
      if (poll(&p, 1, 10000) <= 0 || read(out_, &c, 1) != 1) break;
      line.push_back(c);
    }
    return line;
  }

  // Sends the signal and returns the exit status, or -1.
  int Stop(int sig) {
    // Signal 0 sends nothing, so Stop(0) just waits for the child to exit by itself; waitpid
    // blocks until it does.
    kill(pid_, sig);
    int status = 0;
    if (waitpid(pid_, &status, 0) != pid_) return -1;
    // Marks the child as reaped so the destructor does not signal a pid that may since have been
    // reused.
    pid_ = -1;
    // A death by signal, such as SIGKILL, also gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  ~Child() {
    if (pid_ > 0) Stop(SIGKILL);
    if (out_ >= 0) close(out_);
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};

// Port 0 lets the emulator pick a free port, which it reports on its first output line; page size
// 2 and a 418 fault on /v3/ are then seen over HTTPS, and SIGTERM must end it with exit status 0.
TEST(PlatformEmulatorExecutable, ReportsPortServesAndStopsOnSigterm) {
  const fs::path exe = BinDir() / "platform-emulator";
  if (!fs::exists(exe)) GTEST_SKIP() << exe << " is not built";
  const fs::path dir = MakeTempDir();
  ASSERT_FALSE(dir.empty());

  Child child;
  ASSERT_TRUE(
      child.Spawn({exe.string(), "--port", "0", "--ca-out", (dir / "ca.pem").string(),
                   "--page-size", "2", "--fault", R"({"path_prefix":"/v3/","status":418})"}));
  std::smatch m;
  const std::string line = child.ReadLine();
  // The first output line must hold the listening address; the captured digits are the chosen
  // port.
  ASSERT_TRUE(std::regex_search(line, m, std::regex(R"(127\.0\.0\.1:(\d+))"))) << line;
  const std::string base = "https://127.0.0.1:" + m[1].str();

  HttpsClient client((dir / "ca.pem").string());
  // The tokens control route needs no authorization, and its access token then authorizes the
  // service calls.
  nlohmann::json tokens = client.Get(base + "/_emulator/tokens").Json();
  const std::string bearer = "Authorization: Bearer " + tokens["access_token"].get<std::string>();
  Reply page = client.Get(base + "/v2/resource_instances", {bearer});
  EXPECT_EQ(page.Json()["rows_count"], 2) << page.body;
  EXPECT_EQ(client.Get(base + "/v3/tags?attached_to=x", {bearer}).status, 418);

  EXPECT_EQ(child.Stop(SIGTERM), 0);
  fs::remove_all(dir);
}

TEST(PlatformEmulatorExecutable, HelpNamesEveryOptionAndBadOptionsFail) {
  const fs::path exe = BinDir() / "platform-emulator";
  if (!fs::exists(exe)) GTEST_SKIP() << exe << " is not built";
  Child help;
  ASSERT_TRUE(help.Spawn({exe.string(), "--help"}));
  std::string text;
  // Collects lines until ReadLine returns empty, meaning end of file or ten quiet seconds.
  for (std::string line = help.ReadLine(); !line.empty(); line = help.ReadLine()) text += line;
  for (const char* option :
       {"--port", "--ca-out", "--fixture", "--latency", "--page-size", "--fault", "--help"}) {
    EXPECT_NE(text.find(option), std::string::npos) << option;
  }
  EXPECT_EQ(help.Stop(0), 0);

  // Each bad invocation must exit by itself with status 2: a port above 65535, a zero page size, a
  // missing fixture file and an unknown option.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--port", "70000"},
                                             {"--page-size", "0"},
                                             {"--fixture", "/nonexistent/fixture.json"},
                                             {"--bogus"}}) {
    std::vector<std::string> full = {exe.string()};
    full.insert(full.end(), args.begin(), args.end());
    Child bad;
    ASSERT_TRUE(bad.Spawn(full));
    EXPECT_EQ(bad.Stop(0), 2) << args[0];
  }
}

TEST(EmulatorEnvScript, WritesEnvironmentCaAndLoggedInHostConfiguration) {
  const fs::path exe = BinDir() / "platform-emulator";
  const fs::path script = SourceDir() / "scripts" / "emulator-env.sh";
  if (!fs::exists(exe)) GTEST_SKIP() << exe << " is not built";
  const fs::path dir = MakeTempDir();
  ASSERT_FALSE(dir.empty());

  // The script gets the emulator path through the environment and the output directory as its
  // argument; its standard output is discarded.
  const std::string command = "PLATFORM_EMULATOR='" + exe.string() + "' bash '" + script.string() +
                              "' '" + (dir / "env").string() + "' >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string env = ReadFile(dir / "env" / "env.sh");
  std::smatch pid, url;
  // The script is expected to leave the emulator running in the background and to record its pid,
  // which the test signals at the end.
  ASSERT_TRUE(std::regex_search(env, pid, std::regex(R"(KREST_EMULATOR_PID=(\d+))"))) << env;
  ASSERT_TRUE(std::regex_search(env, url, std::regex(R"(IAM_ENDPOINT='([^']+)')"))) << env;
  const std::string base = url[1];
  for (const char* name :
       {"SSL_CERT_FILE", "KREST_BROKER_URL", "KREST_RES_CTRL_URL", "KREST_CATALOG_URL",
        "KREST_TAGGING_URL", "KREST_DOCKER_NOTARY_URL", "ARVCTL_CONFIG_HOME"}) {
    EXPECT_NE(env.find(std::string("export ") + name + "='"), std::string::npos) << name;
  }
  // One emulator serves every service, so the resource controller URL equals the identity
  // endpoint.
  EXPECT_NE(env.find("KREST_RES_CTRL_URL='" + base + "'"), std::string::npos);

  nlohmann::json config = nlohmann::json::parse(ReadFile(dir / "env" / "arvctl" / "config.json"));
  EXPECT_EQ(config["IAMEndpoint"], base);
  EXPECT_EQ(config["APIEndpoint"], "https://cloud.arvenna.example");
  EXPECT_EQ(config["Account"]["GUID"], "6163378c06af1a7b2945a4157604728c");
  EXPECT_EQ(config["Locale"], "en_US");
  EXPECT_EQ(config["SDKVersion"], "0.4.0");
  // Only owner read and write, mode 0600, are allowed because the file holds a refresh token.
  EXPECT_EQ(fs::status(dir / "env" / "arvctl" / "config.json").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  // The refresh token in the configuration logs in.
  HttpsClient client((dir / "env" / "ca.pem").string());
  Reply token = client.Send(
      "POST", base + "/identity/token",
      {"Authorization: Basic enA6enA=", "Content-Type: application/x-www-form-urlencoded"},
      "grant_type=refresh_token&refresh_token=" + config["IAMRefreshToken"].get<std::string>() +
          "&response_type=cloud_iam");
  EXPECT_EQ(token.status, 200) << token.body;

  // Stops the background emulator the script started; the test does not wait for it to exit.
  kill(std::stoi(pid[1]), SIGTERM);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace emulator_test
