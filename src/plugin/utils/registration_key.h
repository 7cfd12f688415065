// Making a registration key pair with gpg: the checks before anything is
// written, the batch parameter file, and the runs that generate the key and
// export its two parts into the working directory.
//
// The pass phrase reaches gpg only through its standard input
// (--passphrase-fd 0 with loopback pin entry), never on its command line,
// where every local user could read it in the process list. gpg takes the
// pass phrase up to the first line feed, so a pass-phrase file holding
// "secret\n" protects the key with "secret", as gpg's own --passphrase-file
// would.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "plugin/i18n/translator.h"
#include "sdk/base/result.h"
#include "sdk/base/value.h"
#include "sdk/platform/process.h"
#include "sdk/terminal/ui.h"
#include "sdk/trace/printer.h"

namespace krest {

struct RegistrationKeyCreateArgs {
  std::string Cmd;
  std::string ID;
};

struct RegistrationKeyCreateOptions {
  RegistrationKeyCreateArgs Args;
  std::string PasswordFile;
  bool Verbose = false;
};

// The options as the trace shows them: {{Cmd ID} PasswordFile Verbose}.
sdk::Value TraceValue(const RegistrationKeyCreateOptions& options);

// The files of a key, named after its ID.
std::string BatchFileName(const std::string& id);
std::string PublicKeyFileName(const std::string& id);
std::string SecretKeyFileName(const std::string& id);
// The nine lines of gpg's batch parameters; the file holds no pass phrase.
std::string BatchFileContent(const std::string& id);

class RegistrationKeyGenerator {
 public:
  // Files are written, and gpg runs, in `work_dir` ("" for the current
  // directory). Every reference must outlive the generator.
  RegistrationKeyGenerator(sdk::terminal::UI& ui, const Translator& tr, sdk::trace::Printer& logger,
                           sdk::platform::ProcessRunner& runner, std::string work_dir = "");

  // gpg runs at all, the ID is usable, and neither key file exists yet;
  // the first failure is returned with its translated message.
  sdk::Status VerifyPreconditions(const RegistrationKeyCreateOptions& options);

  // Writes the batch file, generates the key protected by `pass_phrase`,
  // exports both parts and says how to use them; each step reports its
  // success. A failure ends the sequence with regKeyCreateUnexpected.
  sdk::Status Generate(const RegistrationKeyCreateOptions& options, const std::string& pass_phrase);

 private:
  sdk::Status CreateBatchFile(const RegistrationKeyCreateOptions& options);
  // Runs gpg with `args`; `input` is its standard input. Arguments equal to
  // a non-empty `pass_phrase` are shown as "***".
  sdk::Status ExecuteCommand(const std::string& pass_phrase, bool verbose,
                             const std::string& program, const std::vector<std::string>& args,
                             const std::optional<std::string>& input = std::nullopt);
  std::string PathOf(const std::string& name) const;

  sdk::terminal::UI& ui_;
  const Translator& tr_;
  sdk::trace::Printer& logger_;
  sdk::platform::ProcessRunner& runner_;
  std::string work_dir_;
};

}  // namespace krest
