#include "plugin/command_errors.h"

#include "plugin/errors/usage_error.h"
#include "sdk/platform/process.h"
#include "sdk/trace/sanitize.h"

namespace krest {

sdk::Result<std::string> GetHelp4Command(const std::string& name,
                                         const sdk::platform::Environment& env,
                                         sdk::platform::Flavour flavour) {
  auto program = sdk::platform::FindExecutable("arvctl", env, flavour);
  if (!program.ok()) return program.error();
  auto run = sdk::platform::RunProcess(*program, {"krest", "help", name});
  if (!run.ok()) return run.error();
  if (run->exit_status != 0) return sdk::Error("exit status " + std::to_string(run->exit_status));
  return std::move(run->out);
}

bool HandleCommandError(sdk::trace::Printer& logger, sdk::terminal::UI& ui,
                        const Translator& translator, const CommandMetadata& metadata,
                        const sdk::Status& error) {
  if (!error) return false;
  // Messages are passed as values, never as formats: a "%" in a message is
  // shown as typed. They may carry a service's answer, so secrets in it are
  // hidden as in the trace.
  if (!IsUsageError(*error)) {
    ui.Failed("%s", sdk::trace::Sanitize(error->message()));
    return true;
  }
  std::string message = translator.TrP("incorrectUsage", metadata.Name) +
                        translator.TrP("errorCause", error->message());
  auto help = GetHelp4Command(metadata.Name);
  if (!help.ok()) {
    logger.Print({translator.TrPs(
        "errorOptainHelp", {{"command", metadata.Name}, {"error", help.error().message()}})});
    ui.Failed("%s", message);
  } else {
    ui.Failed("%s", message + "\n\n" + *help);
  }
  return true;
}

}  // namespace krest
