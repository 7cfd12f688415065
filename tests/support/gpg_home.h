// A throwaway gpg home for tests that check what the plugin wrote with the
// real gpg: import keys, decrypt a message and read gpg's status lines. The
// directory and the agent gpg starts for it go with the object.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sdk/platform/process.h"

namespace krest::testing {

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
    auto found = sdk::platform::FindExecutable("gpg");
    if (found.ok()) gpg_ = *found;
  }
  ~GpgHome() {
    if (dir_.empty()) return;
    auto gpgconf = sdk::platform::FindExecutable("gpgconf");
    if (gpgconf.ok()) sdk::platform::RunProcess(*gpgconf, {"--homedir", dir_, "--kill", "all"});
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  GpgHome(const GpgHome&) = delete;
  GpgHome& operator=(const GpgHome&) = delete;

  bool usable() const { return !dir_.empty() && !gpg_.empty(); }
  const std::string& dir() const { return dir_; }

  bool Import(const std::string& key_file) {
    auto r = Gpg({"--import", key_file});
    return r.ok() && r->exit_status == 0;
  }

  // Decrypts `message` with the imported secret keys; the pass phrase is the
  // first line of `passphrase_file`, as gpg reads it.
  Decrypted Decrypt(const std::string& message, const std::string& passphrase_file) {
    Decrypted d;
    const std::string in = dir_ + "/message.asc", out = dir_ + "/plaintext";
    std::ofstream(in, std::ios::binary) << message;
    std::filesystem::remove(out);
    auto r = Gpg({"--pinentry-mode", "loopback", "--passphrase-file", passphrase_file,
                  "--status-fd", "1", "--output", out, "--decrypt", in});
    if (!r.ok()) return d;
    d.diagnostics = r->err;
    std::istringstream lines(r->out);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("[GNUPG:] ", 0) == 0) d.status.push_back(line.substr(9));
    }
    d.ok = r->exit_status == 0;
    d.plaintext = ReadWholeFile(out);
    return d;
  }

 private:
  sdk::Result<sdk::platform::ProcessResult> Gpg(std::vector<std::string> args) {
    args.insert(args.begin(), {"--homedir", dir_, "--batch", "--no-tty"});
    return sdk::platform::RunProcess(gpg_, args, true);
  }

  std::string dir_;
  std::string gpg_;
};

}  // namespace krest::testing
