#include "plugin/commands/instance.h"

#include <string>
#include <vector>

#include "plugin/errors/usage_error.h"
#include "plugin/models/instance.h"
#include "plugin/models/vserver_print.h"
#include "plugin/utils/helper.h"
#include "plugin/utils/identifier.h"
#include "plugin/utils/security/client.h"
#include "plugin/utils/vserver_view.h"
#include "sdk/options/parser.h"
#include "sdk/plugin/plugin_context.h"
#include "sdk/rest/holder.h"
#include "sdk/rest/request.h"
#include "sdk/terminal/color.h"
#include "sdk/terminal/ui.h"
#include "sdk/trace/printer.h"

namespace krest {

namespace {

struct GetInstanceOptions {
  std::string Cmd;
  std::string Crn;
  std::string JSONOutput;
};

// Every way out of Run is traced.
class ExitTrace {
 public:
  explicit ExitTrace(sdk::trace::Printer& logger) : logger_(logger) {}
  ~ExitTrace() { logger_.Traceln("<< GetInstance"); }
  ExitTrace(const ExitTrace&) = delete;
  ExitTrace& operator=(const ExitTrace&) = delete;

 private:
  sdk::trace::Printer& logger_;
};

}  // namespace

sdk::Status GetInstance::Run(const std::vector<std::string>& args) {
  logger_->Tracef(">> GetInstance: %v", args);
  ExitTrace exit_trace(*logger_);

  GetInstanceOptions opts;
  sdk::options::Parser parser;
  parser.Required("Cmd", &opts.Cmd)
      .Optional("Crn", &opts.Crn)
      .Text("output", &opts.JSONOutput, {"json", "JSON"});
  auto parsed = parser.Parse(args);
  if (!parsed.ok()) return BuildErrorWithCause(parsed.error().message());
  if (!parsed->rest.empty()) {
    return BuildErrorWithCause(tr_->TrP("unsupportedParameters", parsed->rest));
  }
  const bool json_output = parsed->Given("output");

  auto instances = helper_->GetResources(*context_, *client_, *logger_);
  if (!instances.ok()) return sdk::Error(tr_->TrP("getInstancesFailedWith", instances.error()));
  if (instances->empty()) {
    ui_->Say(tr_->Tr("noInstancesToDisplay"));
    return sdk::Ok();
  }

  auto chosen = GetNameAndCRN(*instances, opts.Crn, *tr_, *ui_);
  if (!chosen.ok()) return chosen.error();

  if (!json_output) {
    ui_->Say(tr_->TrPs("getInstanceDetailsFor",
                       {{"vsName", sdk::terminal::EntityNameColor(chosen->vsName)},
                        {"crn", sdk::terminal::EntityNameColor(chosen->crnString)}}));
  }

  models::VServerDetails details;
  if (auto fetched = helper_->GetVServerDetails(*context_, *ui_, *client_, chosen->crnString);
      fetched.ok()) {
    details = std::move(fetched.value());
  } else {
    // Two answers of the backend still let the instance be shown, without
    // its server details.
    const std::string& reason = fetched.error().message();
    const char* long_message = nullptr;
    const char* short_message = nullptr;
    if (reason == "FreePlanExpired") {
      long_message = "serverExpiredMessageLong";
      short_message = "serverExpiredMessageShort";
    } else if (reason == "ConcurrencyError") {
      long_message = "operationInProgressMessageLong";
      short_message = "operationInProgressMessageShort";
    } else {
      return sdk::Error(tr_->TrP("getInstanceDetailsFailedWith", reason));
    }
    if (!json_output) {
      ui_->Warn("%s", tr_->TrP(long_message, sdk::terminal::WarningColor(tr_->Tr(short_message))));
    }
  }

  auto endpoint = context_->PluginConfig().GetString("res_crtl_url");
  if (endpoint.error) return sdk::Error(tr_->TrP("getResCtrlUrlFailedWith", *endpoint.error));
  logger_->Tracef("GetInstance: res_crtl_url=%v/v2/resource_instances/", endpoint.value);

  // The record shown is read again by its ID; the listing only served to
  // resolve the identifier.
  models::Instance instance;
  sdk::rest::JsonHolder<models::Instance> holder(instance);
  auto request = sdk::rest::GetRequest(endpoint.value + "/v2/resource_instances/" +
                                       chosen->crn.ServiceInstance);
  request.Set("Authorization", context_->IAMToken());
  auto result = client_->Do(request, &holder, nullptr);
  if (result.error) return sdk::Error(tr_->TrP("getInstanceFailedWith", *result.error));

  std::vector<std::string> tags;
  if (auto fetched = helper_->GetTagsForResource(*context_, *client_, chosen->crnString);
      fetched.ok()) {
    tags = std::move(fetched.value());
  } else {
    // Passed as a value so that a "%" in the error text stays as it is.
    ui_->Warn("%s", sdk::terminal::WarningColor(
                        tr_->TrP("getInstanceTagsFailed", fetched.error().message())));
  }

  if (json_output) {
    return helper_->PrintJSON(models::ToJson(GetVServerPrint(instance, details, tags)), *ui_,
                              *logger_);
  }
  auto table = ui_->Table({"", ""});
  AppendDetailsToTable(*table, instance, details, tags, *tr_);
  table->Print();
  return sdk::Ok();
}

}  // namespace krest
