// End-to-end harness: starts the platform emulator in-process, prepares a
// host configuration logged in to it (in a temporary directory), and runs the
// real krest executable ($KREST_BIN_DIR/krest) as a child process with its
// standard input, output and error captured.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sdk/base/result.h"
#include "tools/emulator/emulator.h"

namespace krest::e2e {

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;  // exit code; 128 + signal when killed
};

// Where the child's standard output goes.
enum class StdoutTarget {
  kCaptured,  // a file, read back into RunResult::out
  kDevFull,   // /dev/full: every write fails with "no space left"
  kClosed,    // no descriptor 1 at all
};

struct PlatformOptions {
  emulator::Options emulator;
  std::string locale = "en_US";
};

class Platform {
 public:
  static sdk::Result<std::unique_ptr<Platform>> Start(const PlatformOptions& options = {});
  ~Platform();
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;

  // Runs krest with `args`; `input` is its whole standard input. Colours are
  // off unless `colors`; the time zone is UTC. `env` adds or replaces
  // variables of the child's environment.
  RunResult Run(const std::vector<std::string>& args, const std::string& input = "",
                bool colors = false, const std::map<std::string, std::string>& env = {}) const;
  // The same with standard output elsewhere; `out` of the result is then empty.
  RunResult RunWithStdout(StdoutTarget target, const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& env = {}) const;

  // The environment Run gives the child, as NAME=VALUE entries.
  std::vector<std::string> Environment(const std::map<std::string, std::string>& env = {},
                                       bool colors = false) const;

  emulator::Emulator& emu() { return *emu_; }
  const std::string& dir() const { return dir_; }
  // The requests the plugin made to the platform's services (identity
  // service excluded).
  std::vector<emulator::RecordedRequest> ServiceRequests() const;

 private:
  Platform() = default;
  RunResult Spawn(const std::vector<std::string>& args, const std::string& input, bool colors,
                  const std::map<std::string, std::string>& env, StdoutTarget target) const;
  std::unique_ptr<emulator::Emulator> emu_;
  std::string dir_;  // removed with everything in it when the platform goes
};

// The default fixture with its instances replaced.
std::string FixtureWithInstances(const nlohmann::json& instances);

// A platform whose fixture lists `instances`; a failure to start is a test
// failure and gives nullptr.
std::unique_ptr<Platform> StartWithInstances(const std::vector<nlohmann::json>& instances);

// The first value of a recorded header, matched without regard to case.
std::string HeaderOf(const emulator::RecordedRequest& request, const std::string& name);

}  // namespace krest::e2e
