// One run of the plugin: the terminal, the host's context, the backend
// client, the trace logger, the user's translator and the instance helper,
// built once by the run path and handed to the command it runs. Nothing of a
// run lives anywhere else, so a test can build a session from fakes and run a
// command against it.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "plugin/i18n/translator.h"
#include "sdk/plugin/plugin_config.h"

namespace sdk::terminal {
class UI;
}
namespace sdk::trace {
class Printer;
}
namespace sdk::plugin {
class PluginContext;
}

namespace krest {

class Client;
class Helper;

// The plugin configuration keys of the service endpoints.
namespace endpoint {
inline constexpr std::string_view kBroker = "broker_url";
inline constexpr std::string_view kResourceController = "res_crtl_url";
inline constexpr std::string_view kCatalog = "catalog_url";
inline constexpr std::string_view kTagging = "tagging_url";
inline constexpr std::string_view kDockerNotary = "docker_notary_url";
inline constexpr std::string_view kRegistryPort = "arvreg_port";
}  // namespace endpoint

class Session {
 public:
  // The translator is made for the context's locale and the instance helper
  // over it. `logger` is shared because the library's own trace lines go to it
  // too.
  Session(sdk::plugin::PluginContext& context, std::unique_ptr<sdk::terminal::UI> ui,
          std::shared_ptr<sdk::trace::Printer> logger, std::unique_ptr<Client> client);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  sdk::plugin::PluginContext& context() const { return context_; }
  sdk::terminal::UI& ui() const { return *ui_; }
  sdk::trace::Printer& logger() const { return *logger_; }
  Client& client() const { return *client_; }
  const Translator& tr() const { return *tr_; }
  Helper& helper() const { return *helper_; }

  // The endpoint stored under `key` in the plugin configuration (see
  // endpoint::), or the error of reading it. The run path writes the
  // endpoints before any command runs; each is read once, at its first use.
  const sdk::plugin::Typed<std::string>& Endpoint(std::string_view key);

 private:
  sdk::plugin::PluginContext& context_;
  std::unique_ptr<sdk::terminal::UI> ui_;
  std::shared_ptr<sdk::trace::Printer> logger_;
  std::unique_ptr<Client> client_;
  std::unique_ptr<Translator> tr_;
  std::unique_ptr<Helper> helper_;
  std::map<std::string, sdk::plugin::Typed<std::string>, std::less<>> endpoints_;
};

}  // namespace krest
