/*
 * Deletes one service instance through the resource controller. It reads the command and an
 * optional CRN, resolves the instance and asks for confirmation unless --force is set. It then
 * sends a DELETE for the instance's ID, with the IAM token, to /v2/resource_instances. The HTTP
 * status of the answer alone picks the message that is shown and whether the command fails.
 */
#include "plugin/commands/instance_delete.h"

#include <string>
#include <vector>

#include "plugin/errors/usage_error.h"
#include "plugin/models/instance.h"
#include "plugin/utils/helper.h"
#include "plugin/utils/identifier.h"
#include "plugin/utils/security/client.h"
#include "sdk/options/parser.h"
#include "sdk/plugin/plugin_context.h"
#include "sdk/rest/holder.h"
#include "sdk/rest/request.h"
#include "sdk/rest/url.h"
#include "sdk/terminal/color.h"
#include "sdk/terminal/prompt.h"
#include "sdk/terminal/ui.h"
#include "sdk/trace/printer.h"

namespace krest {

namespace {

// Filled by the parser. Force starts false, so the confirmation prompt is shown unless the flag is
// given.
struct DeleteInstanceOptions {
  std::string Cmd;
  std::string Crn;
  bool Force = false;
};

// Both commands are shown in colour in every result message, through the template keys
// reclamationsCmd and reclamationsDeleteCmd.
constexpr const char* kReclamationsCmd = "arvctl resource reclamations";
// RECLAMATION_ID is printed as written, as a placeholder inside the suggested command.
constexpr const char* kReclamationsDeleteCmd = "arvctl resource reclamation-delete RECLAMATION_ID";

}  // namespace

sdk::Status DeleteInstance::Run(const std::vector<std::string>& args) {
  logger().Tracef(">> DeleteInstance: %v", args);

  DeleteInstanceOptions opts;
  sdk::options::Parser parser;
  // Cmd must be present and Crn may be absent. The flags come from the command's row, and only
  // "force" is bound to a field.
  parser.Required("Cmd", &opts.Cmd)
      .Optional("Crn", &opts.Crn)
      .Declare(row_.flags, {{"force", &opts.Force}});
  auto parsed = ParseArgs(parser, args);
  if (!parsed.ok()) return parsed.error();

  // The possibly empty CRN goes to ResolveInstance. Its error ends the command before any prompt
  // or request.
  auto chosen = ResolveInstance(opts.Crn);
  if (!chosen.ok()) return chosen.error();

  if (!opts.Force) {
    bool confirmed = false;
    // A failure of the prompt itself aborts with deletionFailed. A declined prompt is not an
    // error: it prints the cancel message and returns Ok.
    if (auto failed = ui().Prompt(tr().Tr("promptDeleteInstance"))->Resolve(&confirmed)) {
      return sdk::Error(tr().TrP("deletionFailed", *failed));
    }
    if (!confirmed) {
      ui().Say(tr().Tr("deletionCancelled"));
      ui().Ok();
      return sdk::Ok();
    }
  }

  // Coloured once here and reused in the progress message and in every result message.
  const std::string vs_name = sdk::terminal::EntityNameColor(chosen->vsName);
  const std::string crn = sdk::terminal::EntityNameColor(chosen->crnString);
  ui().Say(tr().TrPs("deletingInstanceInProgress", {{"vsName", vs_name}, {"crn", crn}}));

  // A failed endpoint lookup ends the command before any request is sent.
  const auto& endpoint = session().Endpoint(endpoint::kResourceController);
  if (endpoint.error) return sdk::Error(tr().TrP("getResCtrlUrlFailedWith", *endpoint.error));
  logger().Tracef("DeleteInstance: res_crtl_url=%v/v2/resource_instances", endpoint.value);

  // The ID comes from the listing: it names one instance and nothing else.
  auto id = sdk::rest::PathSegment(chosen->crn.ServiceInstance);
  // An ID that PathSegment rejects ends the command, so no URL is ever built from it.
  if (!id.ok()) return sdk::Error(tr().TrP("instanceDeletionFailed", sdk::Value(id.error())));
  auto request = sdk::rest::DeleteRequest(endpoint.value + "/v2/resource_instances/" + *id);
  request.Set("Authorization", context().IAMToken());
  models::Instance deleted;
  sdk::rest::JsonHolder<models::Instance> success(deleted);
  auto result = session().client().Do(request, &success, nullptr);

  const sdk::TemplateData values{
      {"vsName", vs_name},
      {"crn", crn},
      {"reclamationsCmd", sdk::terminal::CommandColor(kReclamationsCmd)},
      {"reclamationsDeleteCmd", sdk::terminal::CommandColor(kReclamationsDeleteCmd)}};
  // A 204 carries no body, and a 404 or 410 comes with the REST client's
  // error: the status alone decides.
  const int status = result.response ? result.response->status : 0;
  // Without a response the status is 0 and falls to default. For example, a connection failure is
  // reported as instanceDeletionFailed with the client's error.
  switch (status) {
    case 200:
    case 204:
      ui().Ok();
      ui().Say(tr().TrPs("instanceDeleted", values));
      break;
    case 202:
      ui().Ok();
      ui().Say(tr().TrPs("deletionAccepted", values));
      break;
    // A missing or gone instance only warns: the switch breaks and the command still returns Ok.
    case 404:
      ui().Warn("%s", tr().TrPs("instanceNotFound", values));
      break;
    case 410:
      ui().Warn("%s", tr().TrPs("instanceAlreadyDeleted", values));
      break;
    default: {
      // A status outside the table that the client took for a success leaves
      // no error to show.
      sdk::Value reason;
      // With no client error the reason stays an empty value, and only the message text is shown.
      if (result.error) reason = sdk::Value(*result.error);
      return sdk::Error(tr().TrP("instanceDeletionFailed", reason));
    }
  }
  logger().Traceln("<< DeleteInstance");
  return sdk::Ok();
}

}  // namespace krest
