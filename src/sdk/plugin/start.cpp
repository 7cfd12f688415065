#include "sdk/plugin/start.h"

#include <cstdio>

namespace sdk::plugin {

void StartWithArgs(Plugin& plugin, const std::vector<std::string>& args) {
  if (args.size() == 1 && args[0] == "SendMetadata") {
    PluginMetadata md = plugin.GetMetadata();
    md.SDKVersion = kSDKVersion;
    std::string out = sdk::json::Encode(MetadataToJson(md));
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    return;
  }
}

}  // namespace sdk::plugin
