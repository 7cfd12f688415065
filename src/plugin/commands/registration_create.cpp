/*
 * Builds the encrypted registration file registration.json.asc from flags or prompts. Setup
 * creates the helper that every validator and file reader uses, so it must run before Run.
 * handleUserInputs gathers the repository, credentials, environment keys, image key and public
 * key, and builds a reusable command line along the way. getImageParams can find the image key in
 * the registry, and handleUserInputsEncryption gathers the private key and passphrase.
 * encryptAndWriteToFile turns the fields into JSON, signs and encrypts it, and writes the file.
 */
#include "plugin/commands/registration_create.h"

#include <functional>
#include <string>
#include <vector>

#include "krest/settings.h"
#include "plugin/errors/usage_error.h"
#include "plugin/utils/registration_helper.h"
#include "plugin/utils/registry_trust.h"
#include "plugin/utils/security/openpgp.h"
#include "sdk/base/json.h"
#include "sdk/options/parser.h"
#include "sdk/platform/files.h"
#include "sdk/terminal/color.h"
#include "sdk/terminal/ui.h"
#include "sdk/trace/printer.h"

namespace krest {

namespace {

// Run refuses to start if this file exists, and encryptAndWriteToFile writes it at the end.
constexpr const char* kRegistrationFile = "registration.json.asc";
// Used as the user name for registries that are not Docker Hub. The secret asked for there uses
// the promptAPIKey prompt.
constexpr const char* kIAMAPIKeyUser = "iamapikey";
constexpr const char* kCommandPrefix = "arvctl krest registration-create";
// Written into the printed command in place of the path of a secret that was typed at a prompt.
constexpr const char* kPathPlaceholder = "<PATH>";
// These 11 keys are appended after the user's keys in every document, even with --no-env.
// Duplicates are not removed, so a user key IMAGE_TAG appears twice.
constexpr const char* kReservedEnvKeys[] = {
    "RUNQ_ROOTDISK", "RUNQ_RUNQENV", "RUNQ_SYSTEMD", "IMAGE_TAG", "REGION", "PHASE",
    "LPAR_NAME",     "CPC",          "RUNQ_CPU",     "RUNQ_MEM",  "POD"};

// Trace record of the options. It holds file paths and flags, not the password or passphrase.
sdk::Value ToValue(const CreateRegistrationOptions& o) {
  return sdk::Value::Record(
      "CreateRegistrationOptions",
      {o.Cmd, o.RepoName, o.UserName, o.PasswordFile, o.NoAuth, o.AllowedEnvKeys, o.NoEnv,
       o.ImageKeyID, o.ImageKeyPublicPath, o.PrivateKeyPath, o.PublicKeyPath, o.PassPhrasePath});
}

// The document as the trace shows it: the password hidden.
sdk::Value ToTraceValue(const ReigstrationFileParameters& p) {
  // The password field is always traced as "***".
  return sdk::Value::Record("ReigstrationFileParameters",
                            {p.RepoName, p.UserName, "***", p.AllowedEnvKeys, p.ImageKeyID,
                             p.ImageKeyPublic, p.PublicKey});
}

}  // namespace

// helper_ is created only here, and Check reads helper_, so Setup must come before Run.
void CreateRegistration::Setup(Session& session) {
  CommandBase::Setup(session);
  helper_ = NewRegistrationHelper(session.tr());
}

sdk::Status CreateRegistration::Run(const std::vector<std::string>& args) {
  logger().Tracef(">> CreateRegistration: %v", args);
  TraceOnExit exit_trace(logger(), "CreateRegistration");

  CreateRegistrationOptions opts;
  sdk::options::Parser parser;
  parser.Required("Cmd", &opts.Cmd)
      .Declare(row_.flags, {{"repository-name", &opts.RepoName},
                            {"cr-username", &opts.UserName},
                            {"cr-pwd-path", &opts.PasswordFile},
                            {"no-auth", &opts.NoAuth},
                            {"allowed-env-keys", &opts.AllowedEnvKeys},
                            {"no-env", &opts.NoEnv},
                            {"image-key-id", &opts.ImageKeyID},
                            {"image-key-public-path", &opts.ImageKeyPublicPath},
                            {"registration-key-private-path", &opts.PrivateKeyPath},
                            {"registration-key-public-path", &opts.PublicKeyPath},
                            {"gpg-passphrase-path", &opts.PassPhrasePath}});
  auto parsed = ParseArgs(parser, args);
  if (!parsed.ok()) return parsed.error();

  // Checked before any prompt, so the user is not asked for inputs when the file already exists.
  if (FileExists(kRegistrationFile)) {
    return sdk::Error(
        tr().TrP("regFileAlreadyExists", sdk::terminal::EntityNameColor(kRegistrationFile)));
  }

  logger().Tracef("RepoName: %s", opts.RepoName);
  logger().Tracef("UserName: %s", opts.UserName);
  logger().Tracef("PasswordFile: %s", opts.PasswordFile);
  logger().Tracef("NoAuth: %t", opts.NoAuth);
  logger().Tracef("AllowedEnvKeys: %s", opts.AllowedEnvKeys);
  logger().Tracef("NoEnv: %t", opts.NoEnv);
  logger().Tracef("ImageKeyID: %s", opts.ImageKeyID);
  logger().Tracef("ImageKeyPublicPath: %s", opts.ImageKeyPublicPath);
  logger().Tracef("PrivateKeyPath: %s", opts.PrivateKeyPath);
  logger().Tracef("PublicKeyPath: %s", opts.PublicKeyPath);
  logger().Tracef("PassPhrasePath: %s", opts.PassPhrasePath);

  // handleUserInputs and getImageParams build this up, and the encryption paths are added after
  // the write.
  std::string full_command;
  auto params = handleUserInputs(opts, full_command);
  if (!params.ok()) return params.error();
  auto encryption = handleUserInputsEncryption(opts);
  if (!encryption.ok()) return encryption.error();
  // The order is: document fields, then key material, then sign, encrypt and write. Each step's
  // error ends the command.
  if (auto s = encryptAndWriteToFile(*params, *encryption)) return s;

  ui().Ok();
  ui().Say(tr().TrP("registrationCreated", sdk::terminal::EntityNameColor(kRegistrationFile)));
  // When the passphrase was typed, PassPhrasePath holds the placeholder, so the passphrase never
  // appears in the command.
  full_command += " --registration-key-private-path=" + encryption->PrivateKeyPath +
                  " --gpg-passphrase-path=" + encryption->PassPhrasePath;
  ui().Say(tr().TrP("registrationFullCommand", sdk::terminal::CommandColor(full_command)));
  return sdk::Ok();
}

// The validator holds a plain pointer to the helper, so it is valid only while this object's
// helper_ lives.
CreateRegistration::Validator CreateRegistration::Check(
    sdk::Status (RegistrationHelper::*check)(const std::string&) const) const {
  const RegistrationHelper* helper = helper_.get();
  return [helper, check](const std::string& value) { return (helper->*check)(value); };
}

sdk::Result<std::string> CreateRegistration::retrieveParamValue(const Validator& validate,
                                                                const std::string& value,
                                                                std::string_view prompt_id,
                                                                bool required) {
  // A value given as a flag is checked once and is not prompted for again. An invalid value is an
  // error.
  if (!value.empty()) {
    if (auto invalid = validate(value)) return *invalid;
    return value;
  }
  // The prompt uses the same validator, so typed answers meet the same rules. With required false,
  // an empty answer is accepted.
  sdk::terminal::PromptOptions options;
  options.Required = required;
  options.HideDefault = true;
  options.ValidateFunc = validate;
  std::string answer;
  if (auto s = ui().Prompt(tr().Tr(prompt_id), options)->Resolve(&answer)) return *s;
  return answer;
}

sdk::Result<std::string> CreateRegistration::retrievePWParamValue(const Validator& validate_path,
                                                                  const std::string& path,
                                                                  std::string_view prompt_id) {
  // A given path is checked and the secret is read from that file. A typed secret is checked with
  // ValidatePassword instead of the file check.
  if (!path.empty()) {
    if (auto invalid = validate_path(path)) return *invalid;
    return helper_->RetrievePassword(path);
  }
  sdk::terminal::PromptOptions options;
  options.Required = true;
  options.HideInput = true;
  options.HideDefault = true;
  options.ValidateFunc = Check(&RegistrationHelper::ValidatePassword);
  std::string answer;
  if (auto s = ui().Prompt(tr().Tr(prompt_id), options)->Resolve(&answer)) return *s;
  return answer;
}

sdk::Result<ReigstrationFileParameters> CreateRegistration::handleUserInputs(
    const CreateRegistrationOptions& opts, std::string& full_command) {
  logger().Tracef(">> handleUserInputs: %v", ToValue(opts));
  ReigstrationFileParameters params;

  auto repo = retrieveParamValue(Check(&RegistrationHelper::ValidateRepoName), opts.RepoName,
                                 "promptRepoName", true);
  if (!repo.ok()) return repo.error();
  params.RepoName = *repo;
  // The command starts with the repository name, whether it came from a flag or from the prompt.
  full_command = std::string(kCommandPrefix) + " --repository-name=" + params.RepoName;

  if (opts.NoAuth) {
    full_command += " --no-auth";
  } else {
    sdk::Result<std::string> password = std::string();
    // Docker Hub repositories ask for a user name and password. Other registries use the fixed
    // user with an API key.
    if (helper_->IsDockerHubRepository(params.RepoName)) {
      auto user = retrieveParamValue(Check(&RegistrationHelper::ValidateUserName), opts.UserName,
                                     "promptUserName", true);
      if (!user.ok()) return user.error();
      params.UserName = *user;
      full_command += " --cr-username=" + params.UserName;
      password = retrievePWParamValue(Check(&RegistrationHelper::ValidatePasswordFile),
                                      opts.PasswordFile, "promptPassword");
    } else {
      params.UserName = kIAMAPIKeyUser;
      full_command += std::string(" --cr-username=") + kIAMAPIKeyUser;
      password = retrievePWParamValue(Check(&RegistrationHelper::ValidatePasswordFile),
                                      opts.PasswordFile, "promptAPIKey");
    }
    if (!password.ok()) return password.error();
    params.Password = *password;
    // The secret itself never enters the command line.
    full_command += " --cr-pwd-path=" +
                    (opts.PasswordFile.empty() ? std::string(kPathPlaceholder) : opts.PasswordFile);
  }

  std::vector<std::string> user_env_keys;
  if (!opts.NoEnv) {
    auto keys = retrieveParamValue(Check(&RegistrationHelper::ValidateEnvKeysInput),
                                   opts.AllowedEnvKeys, "promptEnvKeys", false);
    if (!keys.ok()) return keys.error();
    // For example, "A, B ,C" gives A, B and C, and "A,,B" keeps an empty middle entry. Whitespace
    // alone gives no keys and leads to --no-env.
    if (!TrimSpace(*keys).empty()) {
      std::size_t start = 0;
      while (true) {
        std::size_t comma = keys->find(',', start);
        user_env_keys.push_back(TrimSpace(std::string_view(*keys).substr(start, comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
      // The text is put into the command as entered, inside quotes.
      full_command += " --allowed-env-keys=\"" + *keys + "\"";
    }
  }
  // Added both for --no-env and when no keys were entered.
  if (user_env_keys.empty()) full_command += " --no-env";

  if (auto s = getImageParams(opts, params, full_command)) return *s;

  auto public_key_path =
      retrieveParamValue(Check(&RegistrationHelper::ValidatePublicKeyFile), opts.PublicKeyPath,
                         "promptRegistrationKeyPublic", true);
  if (!public_key_path.ok()) return public_key_path.error();
  // The file contents, not the path, go into the document. The path goes into the command.
  auto public_key = helper_->RetrievePublicKey(*public_key_path);
  if (!public_key.ok()) return public_key.error();
  params.PublicKey = *public_key;
  full_command += " --registration-key-public-path=" + *public_key_path;

  params.AllowedEnvKeys = std::move(user_env_keys);
  for (const char* reserved : kReservedEnvKeys) params.AllowedEnvKeys.emplace_back(reserved);
  logger().Tracef("<< handleUserInputs: {params: %v, err: %v}", ToTraceValue(params), sdk::Value());
  return params;
}

sdk::Status CreateRegistration::getImageParams(const CreateRegistrationOptions& opts,
                                               ReigstrationFileParameters& params,
                                               std::string& full_command) {
  logger().Tracef(">> getImageParams: %v, %s", ToValue(opts), full_command);
  std::string key_id, key_public;
  // The registry is asked only when the key ID or the public key path is missing. A failed lookup
  // only warns, and the values are then prompted for.
  if (opts.ImageKeyID.empty() || opts.ImageKeyPublicPath.empty()) {
    auto root =
        GetRegistryRootJSON(params.RepoName, params.UserName, params.Password, session(), *helper_);
    if (!root.ok()) {
      logger().Tracef("handleUserInputs: Error: %v", root.error());
      ui().Warn("%s", tr().Tr("errorDetectingImageKeyIDAndPublicKey"));
    } else if (!root->RootKeyIDs.empty()) {
      // The first root key ID is taken. If the Keys map has no entry for it, key_public stays
      // empty and is asked for below.
      key_id = root->RootKeyIDs.front();
      if (auto it = root->Keys.find(key_id); it != root->Keys.end()) {
        key_public = it->second.Public;
      }
    }
  }

  sdk::Status error;
  // A detected ID makes the image-key-id flag ignored, and the ID is not added to the command.
  if (key_id.empty()) {
    auto given = retrieveParamValue(Check(&RegistrationHelper::ValidateImageKeyID), opts.ImageKeyID,
                                    "promptImageKeyId", true);
    if (given.ok()) {
      key_id = *given;
      full_command += " --image-key-id=" + key_id;
    } else {
      error = given.error();
    }
  }
  // Once the ID has failed, the public key is neither prompted for nor read.
  if (!error && key_public.empty()) {
    auto path = retrieveParamValue(Check(&RegistrationHelper::ValidateImageKeyPublicFile),
                                   opts.ImageKeyPublicPath, "promptImageKeyPublic", true);
    // A failed path result is passed on as it is, so its error becomes the error of this step.
    auto content = path.ok() ? helper_->RetrieveImageKeyPublic(*path) : path;
    if (content.ok()) {
      key_public = *content;
      full_command += " --image-key-public-path=" + *path;
    } else {
      error = content.error();
    }
  }
  logger().Tracef(
      "<< getImageParams: {imageKeyID: %s, imageKeyPublic: %s, fullCommand: %s, err: %v}", key_id,
      key_public, full_command, error ? sdk::Value(*error) : sdk::Value());
  // On error, params keeps no image key values.
  if (error) return error;
  params.ImageKeyID = key_id;
  params.ImageKeyPublic = key_public;
  return sdk::Ok();
}

sdk::Result<ReigstrationFileEncryptionParameters> CreateRegistration::handleUserInputsEncryption(
    const CreateRegistrationOptions& opts) {
  logger().Tracef(">> handleUserInputsEncryption: %v", ToValue(opts));
  ReigstrationFileEncryptionParameters enc;
  sdk::Status error;
  auto private_path = retrieveParamValue(Check(&RegistrationHelper::ValidatePrivateKeyFile),
                                         opts.PrivateKeyPath, "promptRegistrationKeyPrivate", true);
  // The key file is read only after its path passed validation. The passphrase is asked for only
  // after the key was read.
  auto private_key = private_path.ok() ? helper_->RetrievePrivateKey(*private_path) : private_path;
  if (private_key.ok()) {
    enc.PrivateKeyPath = *private_path;
    enc.PrivateKey = *private_key;
    auto pass_phrase = retrievePWParamValue(Check(&RegistrationHelper::ValidatePassPhraseFile),
                                            opts.PassPhrasePath, "promptPassPhrase");
    if (pass_phrase.ok()) {
      enc.PassPhrase = *pass_phrase;
      // A typed passphrase is recorded as the placeholder, never as the secret itself.
      enc.PassPhrasePath = opts.PassPhrasePath.empty() ? kPathPlaceholder : opts.PassPhrasePath;
    } else {
      error = pass_phrase.error();
    }
  } else {
    error = private_key.error();
  }
  // The result holds the key and passphrase, so the trace shows only "***".
  logger().Tracef("<< handleUserInputsEncryption: {params: ***, err: %v}",
                  error ? sdk::Value(*error) : sdk::Value());
  if (error) return *error;
  return enc;
}

sdk::Result<std::string> CreateRegistration::getJSON(const ReigstrationFileParameters& params) {
  // The document's key names, for example envs_whitelist for the allowed keys and vendor_key for
  // the registration public key.
  sdk::json::Json document = {
      {"repository_name", params.RepoName}, {"docker_username", params.UserName},
      {"docker_password", params.Password}, {"envs_whitelist", params.AllowedEnvKeys},
      {"public_key_id", params.ImageKeyID}, {"public_key", params.ImageKeyPublic},
      {"vendor_key", params.PublicKey}};
  // Encoded with an indent of 2.
  return sdk::json::Encode(document, 2);
}

sdk::Status CreateRegistration::encryptAndWriteToFile(
    const ReigstrationFileParameters& params, const ReigstrationFileEncryptionParameters& enc) {
  auto json = getJSON(params);
  if (!json.ok()) return sdk::Error(tr().TrP("convToJSONFailed", json.error()));
  // Signed with the user's private key and passphrase, and encrypted to the service public key
  // from settings, as armored text.
  auto armored = SignAndEncryptArmored(*json, settings::kServiceEncryptionPublicKey, enc.PrivateKey,
                                       enc.PassPhrase);
  if (!armored.ok()) {
    logger().Tracef("Unable to encrypt data: %v\n", armored.error());
    return sdk::Error(tr().TrP("errorEncryptingData", armored.error()));
  }
  logger().Traceln("Write to file");
  // Written with mode 0644, through an atomic write.
  if (auto s = sdk::platform::WriteFileAtomic(kRegistrationFile, *armored, 0644)) {
    logger().Tracef("Unable to write to file: %v\n", *s);
    return sdk::Error(tr().TrP("writeToFileFailed", *s));
  }
  return sdk::Ok();
}

}  // namespace krest
