#include "plugin/commands/instance.h"

#include <string>
#include <vector>

#include "plugin/errors/usage_error.h"
#include "plugin/models/instance.h"
#include "plugin/models/vserver_print.h"
#include "plugin/utils/backend_call.h"
#include "plugin/utils/helper.h"
#include "plugin/utils/identifier.h"
#include "plugin/utils/security/client.h"
#include "plugin/utils/vserver_view.h"
#include "sdk/options/parser.h"
#include "sdk/plugin/plugin_context.h"
#include "sdk/rest/request.h"
#include "sdk/rest/url.h"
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

// The request for the resource controller's record of one instance, by its
// ID escaped as a path segment.
sdk::rest::Request RecordRequest(const std::string& endpoint, const std::string& escaped_id) {
  return sdk::rest::GetRequest(endpoint + "/v2/resource_instances/" + escaped_id);
}

}  // namespace

sdk::Status GetInstance::Run(const std::vector<std::string>& args) {
  logger().Tracef(">> GetInstance: %v", args);
  TraceOnExit exit_trace(logger(), "GetInstance");

  GetInstanceOptions opts;
  sdk::options::Parser parser;
  parser.Required("Cmd", &opts.Cmd)
      .Optional("Crn", &opts.Crn)
      .Declare(row_.flags, {{"output", &opts.JSONOutput}});
  auto parsed = ParseArgs(parser, args);
  if (!parsed.ok()) return parsed.error();
  const bool json_output = parsed->Given("output");

  auto instances = helper().GetResources(session());
  if (!instances.ok()) return sdk::Error(tr().TrP("getInstancesFailedWith", instances.error()));
  if (instances->empty()) {
    ui().Say(tr().Tr("noInstancesToDisplay"));
    return sdk::Ok();
  }

  auto chosen = GetNameAndCRN(*instances, opts.Crn, tr(), ui());
  if (!chosen.ok()) return chosen.error();

  if (!json_output) {
    ui().Say(tr().TrPs("getInstanceDetailsFor",
                       {{"vsName", sdk::terminal::EntityNameColor(chosen->vsName)},
                        {"crn", sdk::terminal::EntityNameColor(chosen->crnString)}}));
  }

  // The ID the record is read by, as a path segment.
  const auto id = sdk::rest::PathSegment(chosen->crn.ServiceInstance);

  // A client that keeps several requests in flight gets the details, the
  // record and the tags at once; they are still used, traced and reported
  // one after another below.
  if (session().client().Parallelism() > 1) {
    helper().PrefetchDetailsAndTags(session(), chosen->crnString);
    const auto& endpoint = session().Endpoint(endpoint::kResourceController);
    if (!endpoint.error && id.ok()) PrefetchBackend(session(), RecordRequest(endpoint.value, *id));
  }

  models::VServerDetails details;
  if (auto fetched = helper().GetVServerDetails(session(), chosen->crnString); fetched.ok()) {
    details = std::move(fetched.value());
  } else {
    // Two answers of the backend still let the instance be shown, without
    // its server details.
    const sdk::Error& reason = fetched.error();
    const char* long_message = nullptr;
    const char* short_message = nullptr;
    if (reason.Is(kFreePlanExpired)) {
      long_message = "serverExpiredMessageLong";
      short_message = "serverExpiredMessageShort";
    } else if (reason.Is(kConcurrencyError)) {
      long_message = "operationInProgressMessageLong";
      short_message = "operationInProgressMessageShort";
    } else {
      return sdk::Error(tr().TrP("getInstanceDetailsFailedWith", reason.message()));
    }
    if (!json_output) {
      ui().Warn("%s", tr().TrP(long_message, sdk::terminal::WarningColor(tr().Tr(short_message))));
    }
  }

  const auto& endpoint = session().Endpoint(endpoint::kResourceController);
  if (endpoint.error) return sdk::Error(tr().TrP("getResCtrlUrlFailedWith", *endpoint.error));
  logger().Tracef("GetInstance: res_crtl_url=%v/v2/resource_instances/", endpoint.value);

  // The record shown is read again by its ID; the listing only served to
  // resolve the identifier.
  if (!id.ok()) return sdk::Error(tr().TrP("getInstanceFailedWith", id.error()));
  auto instance =
      CallBackend<models::Instance, void>(session(), RecordRequest(endpoint.value, *id));
  if (!instance.ok()) return sdk::Error(tr().TrP("getInstanceFailedWith", instance.error()));

  std::vector<std::string> tags;
  if (auto fetched = helper().GetTagsForResource(session(), chosen->crnString); fetched.ok()) {
    tags = std::move(fetched.value());
  } else {
    // Passed as a value so that a "%" in the error text stays as it is.
    ui().Warn("%s", sdk::terminal::WarningColor(
                        tr().TrP("getInstanceTagsFailed", fetched.error().message())));
  }

  if (json_output) {
    return helper().PrintJSON(session(), models::ToJson(GetVServerPrint(*instance, details, tags)));
  }
  auto table = ui().Table({"", ""});
  AppendDetailsToTable(*table, *instance, details, tags, tr());
  table->Print();
  return sdk::Ok();
}

}  // namespace krest
