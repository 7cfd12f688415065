// Program start-up: the answer to the host's metadata request and the run path.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sdk/configuration/read_writer.h"
#include "sdk/plugin/plugin.h"
#include "sdk/plugin/plugin_context.h"

namespace sdk::plugin {

// The error handler of the plugin's host configuration readers: a
// configuration that cannot be loaded or written ends the process at once with
// "configuration error: " and the cause on standard error, exit status 2.
void ConfigurationErrorHandler(const sdk::Error& error);

// The host configuration reader of the run, with ConfigurationErrorHandler.
// The start of the program reads the user's locale from it before anything
// else (creating the file when it is missing); the run path's context then
// uses the same reader, so the file is loaded once.
std::unique_ptr<configuration::ReadWriter> NewHostConfig();

// The plugin context for `plugin_name`: the host configuration reader and
// the plugin's directory inside the plugin repository directory.
std::unique_ptr<PluginContext> InitPluginContext(
    const std::string& plugin_name, std::unique_ptr<configuration::ReadWriter> host_config);

// Answers "SendMetadata" (exactly one argument) with the compact metadata JSON
// on standard output; hands every other argument list to the run path: build
// the context over `host_config`, switch the library's texts to the user's
// language, run the plugin. Returns the exit status.
int StartWithArgs(Plugin& plugin, const std::vector<std::string>& args,
                  std::unique_ptr<configuration::ReadWriter> host_config);

// The end of every run that returns: output that did not reach standard output
// is a failure, not a success. A write to standard output that failed, a
// failed flush or close of it, or a standard output that was closed when the
// process started (`stdout_was_closed`) gives "cannot write to standard
// output: " and the cause on standard error, and the exit status 1; otherwise
// `status` stands.
int FinishStandardOutput(int status, bool stdout_was_closed);

}  // namespace sdk::plugin
