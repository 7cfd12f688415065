// What the user sees of a command's outcome: nothing after a success, the
// error's message after a failure, and for wrong usage the cause followed by
// the command's help as the host CLI prints it.
#pragma once

#include <string>

#include "plugin/i18n/translator.h"
#include "plugin/metadata/command.h"
#include "sdk/base/result.h"
#include "sdk/platform/env.h"
#include "sdk/terminal/ui.h"
#include "sdk/trace/printer.h"

namespace krest {

// Reports the result of a command's Run. True when a failure report was
// printed, so the process can end with a failing status.
bool HandleCommandError(sdk::trace::Printer& logger, sdk::terminal::UI& ui,
                        const Translator& translator, const CommandMetadata& metadata,
                        const sdk::Status& error);

// The host CLI's help for a command: "arvctl krest help NAME" run from the
// executable search path, its standard output as it was written.
sdk::Result<std::string> GetHelp4Command(
    const std::string& name, const sdk::platform::Environment& env = sdk::platform::ProcessEnv(),
    sdk::platform::Flavour flavour = sdk::platform::HostFlavour());

}  // namespace krest
