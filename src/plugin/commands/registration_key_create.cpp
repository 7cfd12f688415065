/*
 * Carries out registration-key-create. Run parses the command name, an ID and the row's two flags,
 * and rejects extra arguments. It then lets a RegistrationKeyGenerator check its preconditions,
 * obtains a pass phrase and has the generator make the key. The pass phrase comes from the
 * --gpg-passphrase-path file when given, else from a hidden terminal prompt checked by the
 * registration helper. Setup must run before Run, since helper_ is created there.
 */
#include "plugin/commands/registration_key_create.h"

#include <string>
#include <vector>

#include "plugin/errors/usage_error.h"
#include "plugin/utils/registration_helper.h"
#include "plugin/utils/registration_key.h"
#include "sdk/options/parser.h"
#include "sdk/platform/process.h"
#include "sdk/terminal/ui.h"
#include "sdk/trace/printer.h"

namespace krest {

void RegistrationKeyCreate::Setup(Session& session) {
  CommandBase::Setup(session);
  helper_ = NewRegistrationHelper(session.tr());
}

sdk::Result<std::string> RegistrationKeyCreate::readPassPhrase(
    const RegistrationKeyCreateOptions& options) {
  if (!options.PasswordFile.empty()) {
    // The whole content counts, a trailing line break included; why it
    // failed is not told.
    auto content = helper_->RetrievePassword(options.PasswordFile);
    if (!content.ok()) return sdk::Error(tr().Tr("readingPwFromFileFailed"));
    return std::move(content.value());
  }
  // The answer is required, typed input and any default stay hidden, and every answer goes through
  // helper_->ValidatePassword.
  sdk::terminal::PromptOptions prompt_options;
  prompt_options.Required = true;
  prompt_options.HideInput = true;
  prompt_options.HideDefault = true;
  prompt_options.ValidateFunc = [this](const std::string& text) {
    return helper_->ValidatePassword(text);
  };
  std::string pass_phrase;
  // A prompt failure becomes a plain error with the prompt's error as p1, not a usage error.
  if (auto err = ui().Prompt(tr().Tr("regKeySetPassword"), prompt_options)->Resolve(&pass_phrase)) {
    return sdk::Error(tr().TrP("regKeyCreateUnexpected", *err));
  }
  return pass_phrase;
}

sdk::Status RegistrationKeyCreate::Run(const std::vector<std::string>& args) {
  logger().Tracef(">> RegistrationKeyCreate: %v", args);

  RegistrationKeyCreateOptions options;
  sdk::options::Parser parser;
  // Cmd takes the first argument, the command name itself, so the ID is the second:
  // "registration-key-create k1" sets ID to "k1".
  parser.Required("Cmd", &options.Args.Cmd)
      .Required("ID", &options.Args.ID)
      .Declare(row_.flags,
               {{"gpg-passphrase-path", &options.PasswordFile}, {"verbose", &options.Verbose}});
  auto parsed = parser.Parse(args);
  if (!parsed.ok()) {
    // A missing ID gets its own message; both this and any other parse failure are usage errors.
    if (options.Args.ID.empty()) return BuildErrorWithCause(tr().Tr("regKeyCreateMissingParam"));
    return BuildErrorWithCause(parsed.error().message());
  }
  if (!parsed->rest.empty()) {
    return BuildErrorWithCause(tr().TrP("unsupportedParameters", parsed->rest));
  }

  sdk::platform::ProcessRunner runner;
  RegistrationKeyGenerator generator(ui(), tr(), logger(), runner);
  // Preconditions are checked first, so a failing check ends the run before any pass phrase is
  // asked for.
  if (auto err = generator.VerifyPreconditions(options)) return err;
  auto pass_phrase = readPassPhrase(options);
  if (!pass_phrase.ok()) return pass_phrase.error();
  if (auto err = generator.Generate(options, *pass_phrase)) return err;

  ui().Ok();
  logger().Traceln("<< RegistrationKeyCreate");
  return sdk::Ok();
}

}  // namespace krest
