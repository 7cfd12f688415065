/*
 * Builds a run's session from the pieces the run path hands over, and caches endpoint reads so
 * that each configuration key is fetched from the plugin configuration once.
 */
#include "plugin/session.h"

#include "plugin/utils/helper.h"
#include "plugin/utils/security/client.h"
#include "sdk/plugin/plugin_context.h"
#include "sdk/terminal/ui.h"
#include "sdk/trace/printer.h"

namespace krest {

// The translator is made from the context's locale. The helper is made independently of the
// translator, and it reads the translator through the session at each call.
Session::Session(sdk::plugin::PluginContext& context, std::unique_ptr<sdk::terminal::UI> ui,
                 std::shared_ptr<sdk::trace::Printer> logger, std::unique_ptr<Client> client)
    : context_(context),
      ui_(std::move(ui)),
      logger_(std::move(logger)),
      client_(std::move(client)),
      tr_(NewTranslator(context.Locale())),
      helper_(NewHelper()) {}

Session::~Session() = default;

const sdk::plugin::Typed<std::string>& Session::Endpoint(std::string_view key) {
  // A key's first lookup stores the read result, error included, so a failing key is not re-read.
  // std::map nodes do not move on insert, so the returned reference stays valid after later keys
  // are added.
  auto it = endpoints_.find(key);
  if (it == endpoints_.end()) {
    it = endpoints_.emplace(std::string(key), context_.PluginConfig().GetString(std::string(key)))
             .first;
  }
  return it->second;
}

}  // namespace krest
