/*
 * Connects process start to a plugin. A host configuration reader, whose load and write errors end
 * the process, feeds a context that is built with the plugin's directory. StartWithArgs either
 * answers the metadata request or runs the plugin. It takes ownership of the reader, so the caller
 * creates that first with NewHostConfig. FinishStandardOutput runs last and turns lost standard
 * output into exit status 1.
 */
#include "sdk/plugin/start.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sdk/base/fatal.h"
#include "sdk/configuration/paths.h"
#include "sdk/i18n/i18n.h"
#include "sdk/terminal/color.h"

namespace sdk::plugin {

void ConfigurationErrorHandler(const sdk::Error& error) { Fatal("configuration error", error); }

std::unique_ptr<configuration::ReadWriter> NewHostConfig() {
  return configuration::NewCoreConfig(ConfigurationErrorHandler);
}

std::unique_ptr<PluginContext> InitPluginContext(
    const std::string& plugin_name, std::unique_ptr<configuration::ReadWriter> host_config) {
  return createPluginContext(configuration::PluginDir(plugin_name), std::move(host_config));
}

int StartWithArgs(Plugin& plugin, const std::vector<std::string>& args,
                  std::unique_ptr<configuration::ReadWriter> host_config) {
  // The metadata answer builds no context and reads no locale; it returns 0 even if the write
  // failed.
  if (args.size() == 1 && args[0] == "SendMetadata") {
    PluginMetadata md = plugin.GetMetadata();
    md.SDKVersion = kSDKVersion;
    std::string out = sdk::json::Encode(MetadataToJson(md));
    // Through the same stream as every other output, so that a failed write
    // is remembered for the end of the run.
    terminal::Output() << out;
    terminal::Output().flush();
    return 0;
  }
  auto context = InitPluginContext(plugin.Name(), std::move(host_config));
  // The translator is installed before Run, so texts printed during the run follow the context's
  // locale.
  i18n::SetT(i18n::Tfunc({context->Locale()}));
  return plugin.Run(*context, args);
}

int FinishStandardOutput(int status, bool stdout_was_closed) {
  // The first problem found wins: a stdout closed at start outranks a stream write error, which
  // outranks flush, ferror and close failures. Flush and close still always run.
  int error = stdout_was_closed ? EBADF : 0;
  terminal::Output().flush();
  if (error == 0) error = terminal::OutputWriteError();
  // fflush can fail without setting errno; EIO is reported then.
  if (std::fflush(stdout) != 0 && error == 0) error = errno != 0 ? errno : EIO;
  if (error == 0 && std::ferror(stdout)) error = EIO;
  // Closing reports what a file system kept back until then (NFS, quotas).
  if (::close(STDOUT_FILENO) != 0 && error == 0 && errno != EINTR) error = errno;
  if (error == 0) return status;
  std::string line = "cannot write to standard output: ";
  line += std::strerror(error);
  line += '\n';
  terminal::ErrOutput() << line;
  terminal::ErrOutput().flush();
  return 1;
}

}  // namespace sdk::plugin
