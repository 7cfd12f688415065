/*
 * Sets up one isolated run of the krest binary against the emulator. Start launches the emulator,
 * then makes a temporary directory with arvctl, home and work subdirectories, the emulator's CA
 * file and a host configuration aimed at it. Each Run or RunWithStdout builds a filtered
 * environment, spawns the binary with its streams redirected to fixed files in that directory,
 * waits for it and reads them back. Because those file paths are shared, runs on one Platform must
 * not overlap. The destructor stops the emulator and removes the directory.
 */
#include "tests/e2e/support/plugin_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <strings.h>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tools/emulator/default_fixture.h"

// Read by Environment to copy the test process's own variables.
extern char** environ;

namespace krest::e2e {

namespace {

namespace fs = std::filesystem;

// Truncates the file first. Returns the stream state after the write, so an open or write error
// gives false.
bool WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  return static_cast<bool>(out);
}

// A missing or unreadable file reads as "".
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Variables of the test's own environment that would change what the plugin
// does are not passed on.
bool Inherited(const std::string& name) {
  // For example "ARVCTL_TRACE" or "IAM_ENDPOINT" is dropped, while "USER" is kept.
  for (const char* prefix : {"ARVCTL_", "ZEPHRA_", "KREST_", "IAM_", "SSL_CERT_", "CURL_CA_"}) {
    if (name.rfind(prefix, 0) == 0) return false;
  }
  // Every name rejected here is either set by Environment itself or left unset on purpose, such as
  // LC_* and the proxy variables.
  return name != "TZ" && name != "HOME" && name != "PATH" && name != "LANG" &&
         name.rfind("LC_", 0) != 0 && name != "http_proxy" && name != "https_proxy" &&
         name != "HTTPS_PROXY" && name != "HTTP_PROXY" && name != "ALL_PROXY" &&
         name != "all_proxy";
}

// The default is relative to the test's working directory.
std::string BinDir() {
  const char* dir = getenv("KREST_BIN_DIR");
  return dir != nullptr ? dir : "build/bin";
}

}  // namespace

// The emulator starts first. On any later error p is dropped, and its destructor stops the
// emulator and removes whatever directory was made.
sdk::Result<std::unique_ptr<Platform>> Platform::Start(const PlatformOptions& options) {
  std::unique_ptr<Platform> p(new Platform());
  auto emu = emulator::Emulator::Start(options.emulator);
  if (!emu.ok()) return emu.error();
  p->emu_ = std::move(emu.value());

  // mkdtemp replaces the XXXXXX in place, so templ becomes the new directory's path.
  std::string templ = (fs::temp_directory_path() / "krest-e2e-XXXXXX").string();
  if (mkdtemp(templ.data()) == nullptr)
    return sdk::Error(std::string("mkdtemp: ") + strerror(errno));
  p->dir_ = templ;
  fs::create_directories(p->dir_ + "/arvctl");
  fs::create_directories(p->dir_ + "/home");
  fs::create_directories(p->dir_ + "/work");
  // SSL_CERT_FILE in Environment points at this file.
  if (auto error = p->emu_->WriteCa(p->dir_ + "/ca.pem")) return *error;

  nlohmann::json state = p->emu_->State();
  const nlohmann::json account = state.value("account", nlohmann::json::object());
  // ordered_json keeps this member order in the written file. IAMToken starts empty, and the
  // refresh token is the emulator's own.
  nlohmann::ordered_json config = {{"APIEndpoint", "https://cloud.arvenna.example"},
                                   {"IAMEndpoint", p->emu_->base_url()},
                                   {"IAMToken", ""},
                                   {"IAMRefreshToken", p->emu_->refresh_token()},
                                   {"Account",
                                    {{"GUID", account.value("guid", "")},
                                     {"Name", account.value("name", "")},
                                     {"Owner", account.value("owner", "")}}},
                                   {"Locale", options.locale},
                                   {"Trace", ""},
                                   {"ColorEnabled", ""}};
  if (!WriteFile(p->dir_ + "/arvctl/config.json", config.dump(2))) {
    return sdk::Error("cannot write the host configuration in " + p->dir_);
  }
  return p;
}

Platform::~Platform() {
  // The emulator is stopped before its files are removed.
  emu_.reset();
  if (!dir_.empty()) {
    std::error_code ignored;
    // The error_code overload does not throw, so a failed removal cannot throw out of the
    // destructor.
    fs::remove_all(dir_, ignored);
  }
}

// Later assignments to the map replace earlier ones: inherited variables first, then fixed ones,
// then the caller's env, which can override anything, even with "". The result comes out sorted by
// name.
std::vector<std::string> Platform::Environment(const std::map<std::string, std::string>& env,
                                               bool colors) const {
  const std::string base = emu_->base_url();
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    std::size_t eq = entry.find('=');
    if (eq == std::string::npos) continue;
    if (Inherited(entry.substr(0, eq))) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  const char* path = getenv("PATH");
  // With the default BinDir and PATH=/usr/bin, this gives "build/bin:/usr/bin".
  vars["PATH"] = BinDir() + ":" + (path != nullptr ? path : "/usr/bin:/bin");
  vars["HOME"] = dir_ + "/home";
  vars["TZ"] = "UTC";
  vars["LANG"] = "C.UTF-8";
  vars["SSL_CERT_FILE"] = dir_ + "/ca.pem";
  vars["IAM_ENDPOINT"] = base;
  vars["ARVCTL_CONFIG_HOME"] = dir_ + "/arvctl";
  vars["ARVCTL_COLOR"] = colors ? "true" : "false";
  for (const char* key : {"KREST_BROKER_URL", "KREST_RES_CTRL_URL", "KREST_CATALOG_URL",
                          "KREST_TAGGING_URL", "KREST_DOCKER_NOTARY_URL"}) {
    vars[key] = base;
  }
  for (const auto& [key, value] : env) vars[key] = value;

  std::vector<std::string> entries;
  for (const auto& [key, value] : vars) entries.push_back(key + "=" + value);
  return entries;
}

RunResult Platform::Run(const std::vector<std::string>& args, const std::string& input, bool colors,
                        const std::map<std::string, std::string>& env) const {
  return Spawn(args, input, colors, env, StdoutTarget::kCaptured);
}

RunResult Platform::RunWithStdout(StdoutTarget target, const std::vector<std::string>& args,
                                  const std::map<std::string, std::string>& env) const {
  return Spawn(args, "", false, env, target);
}

RunResult Platform::Spawn(const std::vector<std::string>& args, const std::string& input,
                          bool colors, const std::map<std::string, std::string>& env,
                          StdoutTarget target) const {
  RunResult result;
  const std::string in_path = dir_ + "/stdin", out_path = dir_ + "/stdout",
                    err_path = dir_ + "/stderr";
  // If stdin cannot be written, the default RunResult is returned and no process is started.
  if (!WriteFile(in_path, input)) return result;

  std::vector<std::string> env_entries = Environment(env, colors);
  std::vector<char*> envp;
  // envp and argv point into env_entries and argv_strings, which must outlive the posix_spawn
  // call.
  for (std::string& entry : env_entries) envp.push_back(entry.data());
  envp.push_back(nullptr);

  const std::string program = BinDir() + "/krest";
  std::vector<std::string> argv_strings = {program};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_strings) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in_path.c_str(), O_RDONLY, 0);
  switch (target) {
    case StdoutTarget::kCaptured:
      posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                       0600);
      break;
    case StdoutTarget::kDevFull:
      // Every write to /dev/full fails with ENOSPC, which lets a caller test failed output.
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
      break;
    case StdoutTarget::kClosed:
      posix_spawn_file_actions_addclose(&actions, 1);
      break;
  }
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  // The plugin writes files into its current directory; keep them in the
  // temporary directory.
  const std::string work = dir_ + "/work";
  // The child changes directory before exec, so the test process's own directory is not changed.
  posix_spawn_file_actions_addchdir_np(&actions, work.c_str());
  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    result.err = "cannot start " + program + ": " + strerror(rc);
    return result;
  }
  int wstatus = 0;
  // waitpid is retried when a signal interrupts it.
  while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  // A process killed by a signal reports 128 plus the signal number, for example 137 for SIGKILL.
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
  // Only a captured stdout is read. Otherwise out stays empty.
  if (target == StdoutTarget::kCaptured) result.out = ReadFile(out_path);
  result.err = ReadFile(err_path);
  return result;
}

// Drops every path that starts with "/identity", such as "/identity/token", and keeps the
// commands' own requests.
std::vector<emulator::RecordedRequest> Platform::ServiceRequests() const {
  std::vector<emulator::RecordedRequest> requests;
  for (auto& r : emu_->Journal()) {
    if (r.path.rfind("/identity", 0) == 0) continue;
    requests.push_back(std::move(r));
  }
  return requests;
}

std::unique_ptr<Platform> StartWithInstances(const std::vector<nlohmann::json>& instances) {
  PlatformOptions options;
  options.emulator.fixture_json = FixtureWithInstances(nlohmann::json(instances));
  auto platform = Platform::Start(options);
  EXPECT_TRUE(platform.ok()) << platform.error().message();
  return platform.ok() ? std::move(platform.value()) : nullptr;
}

// Starts from the default fixture and replaces its whole instances member.
std::string FixtureWithInstances(const nlohmann::json& instances) {
  nlohmann::json fixture = nlohmann::json::parse(emulator::DefaultFixtureJson());
  fixture["instances"] = instances;
  return fixture.dump();
}

// The first header whose name matches without regard to case. A missing header and an empty value
// both give "".
std::string HeaderOf(const emulator::RecordedRequest& request, const std::string& name) {
  for (const auto& [key, value] : request.headers) {
    if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
  }
  return "";
}

}  // namespace krest::e2e
