// The instance helper: the service calls every instance command shares (the
// paged instance listing, the backend details of one server, the tags of one
// resource) and the JSON printer. One is made per run with the user's
// translator and handed to the command in Setup.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "plugin/i18n/translator.h"
#include "plugin/models/instance.h"
#include "plugin/models/vserver_details.h"
#include "sdk/base/json.h"
#include "sdk/base/result.h"
#include "sdk/plugin/plugin_context.h"
#include "sdk/terminal/ui.h"
#include "sdk/trace/printer.h"

namespace krest {

class Client;

class Helper {
 public:
  virtual ~Helper() = default;
  // Every instance of the service in the current account, all pages in the
  // order received.
  virtual sdk::Result<std::vector<models::Instance>> GetResources(
      sdk::plugin::PluginContext& context, Client& client, sdk::trace::Printer& logger) = 0;
  // The tag names attached to the CRN, in the order received.
  virtual sdk::Result<std::vector<std::string>> GetTagsForResource(
      sdk::plugin::PluginContext& context, Client& client, const std::string& crn) = 0;
  // The backend record of one instance. An error whose text is the backend's
  // own message ("FreePlanExpired", "ConcurrencyError", ...) when it sent one.
  virtual sdk::Result<models::VServerDetails> GetVServerDetails(sdk::plugin::PluginContext& context,
                                                                sdk::terminal::UI& ui,
                                                                Client& client,
                                                                const std::string& crn) = 0;
  // Writes the value as indented JSON to the UI's writer.
  virtual sdk::Status PrintJSON(const sdk::json::Json& data, sdk::terminal::UI& ui,
                                sdk::trace::Printer& logger) = 0;
};

// The helper keeps a reference to the translator, which must outlive it.
std::unique_ptr<Helper> NewHelper(const Translator& translator);

}  // namespace krest
