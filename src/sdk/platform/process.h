// Child processes: run a program with an argument list (never through a
// shell), standard input empty, and collect its output.
#pragma once

#include <string>
#include <vector>

#include "sdk/base/result.h"
#include "sdk/platform/env.h"

namespace sdk::platform {

struct ProcessResult {
  int exit_status = 0;  // the exit code; 128+signal when killed by a signal
  std::string out;      // everything the child wrote to standard output
  std::string err;      // standard error, when collected
};

// Looks `name` up in the directories of PATH (on Windows also trying the
// extensions of PATHEXT). A name holding a separator is taken as it is.
Result<std::string> FindExecutable(const std::string& name, const Environment& env = ProcessEnv(),
                                   Flavour flavour = HostFlavour());

// Runs `program` (a path) with `args` (without argv[0]); waits for it to end.
// Standard input is empty; standard error is discarded unless `collect_stderr`.
Result<ProcessResult> RunProcess(const std::string& program, const std::vector<std::string>& args,
                                 bool collect_stderr = false);

}  // namespace sdk::platform
