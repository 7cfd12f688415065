#include "sdk/plugin/start.h"

#include <cstdio>
#include <cstdlib>

#include "sdk/configuration/paths.h"
#include "sdk/i18n/i18n.h"

namespace sdk::plugin {

void ConfigurationErrorHandler(const sdk::Error& error) {
  std::fflush(stdout);
  std::fprintf(stderr, "configuration error: %s\n", error.message().c_str());
  std::fflush(stderr);
  std::exit(2);
}

std::string ReadUserLocale() {
  return configuration::NewCoreConfig(ConfigurationErrorHandler)->Locale();
}

std::unique_ptr<PluginContext> InitPluginContext(const std::string& plugin_name) {
  return createPluginContext(configuration::PluginDir(plugin_name),
                             configuration::NewCoreConfig(ConfigurationErrorHandler));
}

int StartWithArgs(Plugin& plugin, const std::vector<std::string>& args) {
  if (args.size() == 1 && args[0] == "SendMetadata") {
    PluginMetadata md = plugin.GetMetadata();
    md.SDKVersion = kSDKVersion;
    std::string out = sdk::json::Encode(MetadataToJson(md));
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    return 0;
  }
  auto context = InitPluginContext(plugin.GetMetadata().Name);
  i18n::SetT(i18n::Tfunc({context->Locale()}));
  return plugin.Run(*context, args);
}

}  // namespace sdk::plugin
