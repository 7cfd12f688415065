#include "plugin/utils/helper.h"

#include <chrono>
#include <utility>

#include "plugin/models/constants.h"
#include "plugin/models/err_response.h"
#include "plugin/models/tags.h"
#include "plugin/utils/print_json.h"
#include "plugin/utils/security/client.h"
#include "sdk/base/format.h"
#include "sdk/rest/holder.h"
#include "sdk/rest/request.h"

namespace krest {

namespace {

// "1.234ms" or "2.5s": enough to compare runs in a trace.
std::string FormatElapsed(std::chrono::steady_clock::duration elapsed) {
  const double ms = std::chrono::duration<double, std::milli>(elapsed).count();
  if (ms >= 1000) return sdk::Sprintf("%vs", ms / 1000);
  return sdk::Sprintf("%vms", ms);
}

class helpers : public Helper {
 public:
  explicit helpers(const Translator& tr) : tr_(tr) {}

  sdk::Result<std::vector<models::Instance>> GetResources(sdk::plugin::PluginContext& context,
                                                          Client& client,
                                                          sdk::trace::Printer& logger) override;
  sdk::Result<std::vector<std::string>> GetTagsForResource(sdk::plugin::PluginContext& context,
                                                           Client& client,
                                                           const std::string& crn) override;
  sdk::Result<models::VServerDetails> GetVServerDetails(sdk::plugin::PluginContext& context,
                                                        sdk::terminal::UI& ui, Client& client,
                                                        const std::string& crn) override;
  sdk::Status PrintJSON(const sdk::json::Json& data, sdk::terminal::UI& ui,
                        sdk::trace::Printer& logger) override {
    return krest::PrintJSON(data, ui, logger, tr_);
  }

 private:
  const Translator& tr_;
};

sdk::Result<std::vector<models::Instance>> helpers::GetResources(
    sdk::plugin::PluginContext& context, Client& client, sdk::trace::Printer& logger) {
  logger.Traceln("Determine num of krest instances ");
  auto endpoint = context.PluginConfig().GetString("res_crtl_url");
  if (endpoint.error) return sdk::Error(tr_.TrP("getRCUrlFailed", *endpoint.error));

  const auto start = std::chrono::steady_clock::now();
  std::vector<models::Instance> instances;
  std::string url = endpoint.value +
                    "/v2/resource_instances?resource_id=" + models::kServiceCatalogID +
                    "&type=service_instance";
  for (bool first_page = true;; first_page = false) {
    if (!first_page) logger.Tracef("request next page: %v", url);
    models::Instances page;
    sdk::rest::JsonHolder<models::Instances> holder(page);
    auto request = sdk::rest::GetRequest(url);
    request.Set("Authorization", context.IAMToken());
    auto result = client.Do(request, &holder, nullptr);
    // A failed page drops the pages read before it.
    if (result.error) return sdk::Error(tr_.TrP("getInstancesFailedWith", *result.error));
    logger.Tracef("rows_count: %v ; next_url: %v", page.Rows, page.NextURL);
    for (models::Instance& instance : page.Resources) instances.push_back(std::move(instance));
    if (first_page && page.Rows == 0) logger.Traceln("No instances yet");
    if (page.NextURL.empty()) break;
    url = endpoint.value + page.NextURL;
  }
  logger.Tracef("#krest instances: %v, duration: %v", instances.size(),
                FormatElapsed(std::chrono::steady_clock::now() - start));
  return instances;
}

sdk::Result<std::vector<std::string>> helpers::GetTagsForResource(
    sdk::plugin::PluginContext& context, Client& client, const std::string& crn) {
  auto endpoint = context.PluginConfig().GetString("tagging_url");
  if (endpoint.error) return *endpoint.error;

  models::TagsResponse tags;
  models::ErrorsResponse errors;
  sdk::rest::JsonHolder<models::TagsResponse> success(tags);
  sdk::rest::JsonHolder<models::ErrorsResponse> failure(errors);
  auto request = sdk::rest::GetRequest(endpoint.value + "/v3/tags");
  request.Query("attached_to", crn).Set("Authorization", context.IAMToken());
  auto result = client.Do(request, &success, &failure);
  if (result.error) return *result.error;
  if (!errors.Errors.empty()) return sdk::Error(errors.Errors.front().Message);

  std::vector<std::string> names;
  names.reserve(tags.Tags.size());
  for (const models::TagItem& item : tags.Tags) names.push_back(item.TagName);
  return names;
}

sdk::Result<models::VServerDetails> helpers::GetVServerDetails(sdk::plugin::PluginContext& context,
                                                               sdk::terminal::UI& ui,
                                                               Client& client,
                                                               const std::string& crn) {
  auto endpoint = context.PluginConfig().GetString("broker_url");
  if (endpoint.error) {
    ui.Failed("Getting broker_url from config failed with: %s \n", endpoint.error->message());
    return *endpoint.error;
  }

  models::VServerDetails details;
  models::ErrResponse failure_body;
  sdk::rest::JsonHolder<models::VServerDetails> success(details);
  sdk::rest::JsonHolder<models::ErrResponse> failure(failure_body);
  auto request = sdk::rest::GetRequest(endpoint.value + "/api/v2/dashboard");
  request.Query("name", crn).Set("Authorization", context.IAMToken());
  auto result = client.Do(request, &success, &failure);
  if (result.error) return *result.error;
  // The callers tell some of these messages apart ("FreePlanExpired",
  // "ConcurrencyError"), so the text is the message exactly.
  if (!failure_body.Message.empty()) return sdk::Error(failure_body.Message);
  // A failure without a message leaves the details empty: the views then
  // show "not available".
  return details;
}

}  // namespace

std::unique_ptr<Helper> NewHelper(const Translator& translator) {
  return std::make_unique<helpers>(translator);
}

}  // namespace krest
