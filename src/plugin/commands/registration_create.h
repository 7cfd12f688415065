// registration-create: gathers what a server running the user's own image
// needs (where to pull it from and with which credentials, the environment
// names an instance may set, the key that signed the image, the user's
// registration public key) from options, prompts, files and the registry's
// trust service; signs the JSON document with the registration private key,
// encrypts it to the service's key and writes "registration.json.asc". The
// file is written only once everything else has succeeded. At the end the
// command line that repeats the run without prompts is shown; secrets typed
// at a prompt appear there only as "<PATH>".
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/commands/command_base.h"
#include "plugin/metadata/command_table.h"
#include "plugin/utils/registration_helper.h"

namespace krest {

struct CreateRegistrationOptions {
  std::string Cmd;
  std::string RepoName;
  std::string UserName;
  std::string PasswordFile;
  bool NoAuth = false;
  std::string AllowedEnvKeys;
  bool NoEnv = false;
  std::string ImageKeyID;
  std::string ImageKeyPublicPath;
  std::string PrivateKeyPath;
  std::string PublicKeyPath;
  std::string PassPhrasePath;
};

// The plaintext of the registration file.
struct ReigstrationFileParameters {
  std::string RepoName;
  std::string UserName;
  std::string Password;
  std::vector<std::string> AllowedEnvKeys;
  std::string ImageKeyID;
  std::string ImageKeyPublic;
  std::string PublicKey;
};

struct ReigstrationFileEncryptionParameters {
  std::string PrivateKeyPath;
  std::string PrivateKey;
  std::string PassPhrasePath;  // "<PATH>" when the pass phrase was typed
  std::string PassPhrase;
};

class CreateRegistration : public CommandBase {
 public:
  CreateRegistration() : CommandBase(CreateRegistrationRow()) {}
  void Setup(Session& session) override;
  sdk::Status Run(const std::vector<std::string>& args) override;

  // The JSON text of the document: members in order, two-space indentation.
  static sdk::Result<std::string> getJSON(const ReigstrationFileParameters& params);

 private:
  using Validator = std::function<sdk::Status(const std::string&)>;
  Validator Check(sdk::Status (RegistrationHelper::*check)(const std::string&) const) const;

  sdk::Result<std::string> retrieveParamValue(const Validator& validate, const std::string& value,
                                              std::string_view prompt_id, bool required);
  sdk::Result<std::string> retrievePWParamValue(const Validator& validate_path,
                                                const std::string& path,
                                                std::string_view prompt_id);
  // Also builds the command line that repeats the run.
  sdk::Result<ReigstrationFileParameters> handleUserInputs(const CreateRegistrationOptions& opts,
                                                           std::string& full_command);
  sdk::Status getImageParams(const CreateRegistrationOptions& opts,
                             ReigstrationFileParameters& params, std::string& full_command);
  sdk::Result<ReigstrationFileEncryptionParameters> handleUserInputsEncryption(
      const CreateRegistrationOptions& opts);
  sdk::Status encryptAndWriteToFile(const ReigstrationFileParameters& params,
                                    const ReigstrationFileEncryptionParameters& enc);

  std::unique_ptr<RegistrationHelper> helper_;
};

}  // namespace krest
