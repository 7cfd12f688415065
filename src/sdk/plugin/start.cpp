#include "sdk/plugin/start.h"

#include <cstdio>
#include <cstdlib>

#include "sdk/base/fatal.h"
#include "sdk/configuration/paths.h"
#include "sdk/i18n/i18n.h"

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
  if (args.size() == 1 && args[0] == "SendMetadata") {
    PluginMetadata md = plugin.GetMetadata();
    md.SDKVersion = kSDKVersion;
    std::string out = sdk::json::Encode(MetadataToJson(md));
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    return 0;
  }
  auto context = InitPluginContext(plugin.Name(), std::move(host_config));
  i18n::SetT(i18n::Tfunc({context->Locale()}));
  return plugin.Run(*context, args);
}

}  // namespace sdk::plugin
