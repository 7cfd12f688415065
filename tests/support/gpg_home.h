// A throwaway gpg home for tests that check what the plugin wrote with the
// real gpg: import keys, decrypt a message and read gpg's status lines. The
// directory and the agent gpg starts for it go with the object.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace krest::testing {

struct CommandResult {
  int exit_status = -1;
  std::string out, err;
};

// Runs `program` (looked up in PATH) with `args`, standard input empty, its
// output collected through files in `scratch_dir`.
inline CommandResult RunCommand(const std::string& program, const std::vector<std::string>& args,
                                const std::string& scratch_dir);

inline std::string SourceDir() {
  const char* dir = std::getenv("KREST_SOURCE_DIR");
  return dir && *dir ? dir : KREST_SOURCE_DIR_DEFAULT;
}

inline std::string FixturePath(const std::string& name) {
  return SourceDir() + "/tests/fixtures/" + name;
}

inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Decrypted {
  bool ok = false;
  std::string plaintext;
  std::vector<std::string> status;  // gpg's status lines without the "[GNUPG:] " prefix
  std::string diagnostics;          // gpg's standard error
  // The status line that begins with `keyword` and a blank, or "".
  std::string Status(const std::string& keyword) const {
    for (const auto& line : status) {
      if (line.rfind(keyword + " ", 0) == 0 || line == keyword) return line;
    }
    return "";
  }
  int Count(const std::string& keyword) const {
    int n = 0;
    for (const auto& line : status) n += line.rfind(keyword + " ", 0) == 0 ? 1 : 0;
    return n;
  }
};

class GpgHome {
 public:
  GpgHome() {
    char tmpl[] = "/tmp/krest-gpg-XXXXXX";
    if (mkdtemp(tmpl) != nullptr) dir_ = tmpl;
  }
  ~GpgHome() {
    if (dir_.empty()) return;
    RunCommand("gpgconf", {"--homedir", dir_, "--kill", "all"}, dir_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  GpgHome(const GpgHome&) = delete;
  GpgHome& operator=(const GpgHome&) = delete;

  bool usable() { return !dir_.empty() && Gpg({"--version"}).exit_status == 0; }
  const std::string& dir() const { return dir_; }

  bool Import(const std::string& key_file) { return Gpg({"--import", key_file}).exit_status == 0; }

  // Decrypts `message` with the imported secret keys; the pass phrase is the
  // first line of `passphrase_file`, as gpg reads it.
  Decrypted Decrypt(const std::string& message, const std::string& passphrase_file) {
    Decrypted d;
    const std::string in = dir_ + "/message.asc", out = dir_ + "/plaintext";
    std::ofstream(in, std::ios::binary) << message;
    std::filesystem::remove(out);
    auto r = Gpg({"--pinentry-mode", "loopback", "--passphrase-file", passphrase_file,
                  "--status-fd", "1", "--output", out, "--decrypt", in});
    d.diagnostics = r.err;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("[GNUPG:] ", 0) == 0) d.status.push_back(line.substr(9));
    }
    d.ok = r.exit_status == 0;
    d.plaintext = ReadWholeFile(out);
    return d;
  }

 private:
  CommandResult Gpg(std::vector<std::string> args) {
    args.insert(args.begin(), {"--homedir", dir_, "--batch", "--no-tty"});
    return RunCommand("gpg", args, dir_);
  }

  std::string dir_;
};

inline CommandResult RunCommand(const std::string& program, const std::vector<std::string>& args,
                                const std::string& scratch_dir) {
  CommandResult result;
  const std::string out = scratch_dir + "/.stdout", err = scratch_dir + "/.stderr";
  std::vector<std::string> argv_strings = {program};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_strings) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return result;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = ReadWholeFile(out);
  result.err = ReadWholeFile(err);
  return result;
}

}  // namespace krest::testing
