// Child processes: run a program with an argument list (never through a
// shell), optionally feed it standard input, collect what it writes, and
// examine how it ended. The caller gets the output only after the child has
// been waited for.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sdk/base/result.h"
#include "sdk/platform/env.h"

namespace sdk::platform {

struct ProcessOptions {
  // The child's whole standard input; without it the child reads the null
  // device. Secrets handed over here never show in the process list.
  std::optional<std::string> input;
  // Standard error goes into the same collected output as standard output,
  // in the order the child wrote them; otherwise it is discarded.
  bool merge_stderr = false;
  // Variables set (a value) or removed (no value) in the child's copy of
  // this process's environment.
  std::map<std::string, std::optional<std::string>> env;
  // The child's working directory; empty for this process's own.
  std::string dir;
};

struct ProcessResult {
  int exit_status = 0;  // the exit code; 128+signal when killed by a signal
  int signal = 0;       // the signal that killed the child, else 0
  std::string out;      // everything collected from the child

  bool Succeeded() const { return signal == 0 && exit_status == 0; }
  // How the child ended, as "exit status N" or "signal: N".
  std::string Describe() const;
};

// Error kinds of running a program.
inline constexpr const char* kStartFailed = "StartFailed";

// Looks `name` up in the directories of PATH (on Windows also trying the
// extensions of PATHEXT). A name holding a separator is taken as it is.
Result<std::string> FindExecutable(const std::string& name, const Environment& env = ProcessEnv(),
                                   Flavour flavour = HostFlavour());

// Runs `program` (a path) with `args` (without argv[0]) and waits for it to
// end. A program that cannot be started is an error of kind kStartFailed; a
// program that ran is a result whatever its exit status.
Result<ProcessResult> RunProcess(const std::string& program, const std::vector<std::string>& args,
                                 const ProcessOptions& options = {});

// Runs programs by name, found on the search path of `env`. Commands take
// one so that where programs are looked up stays the caller's choice.
class ProcessRunner {
 public:
  explicit ProcessRunner(const Environment& env = ProcessEnv(), Flavour flavour = HostFlavour());
  virtual ~ProcessRunner() = default;

  // A name that is not found is an error of kind "NotFound".
  virtual Result<ProcessResult> Run(const std::string& name, const std::vector<std::string>& args,
                                    const ProcessOptions& options = {});

 private:
  const Environment& env_;
  Flavour flavour_;
};

}  // namespace sdk::platform
