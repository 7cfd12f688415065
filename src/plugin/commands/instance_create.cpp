/*
 * Creates a service instance in two stages. Run parses NAME, plan and location and the flags; a
 * Creation object then gathers the remaining inputs and posts the request. handleUserInputs reads
 * the SSH key and the registration definition, either as given or from a file, and builds the
 * image parameters. It then asks the resource controller for the account's resource groups and
 * reads the catalog to match the plan and the location, prompting when either does not match.
 * Submit posts the body and reports success only for status 200 or 202.
 */
#include "plugin/commands/instance_create.h"

#include <algorithm>
#include <string>
#include <vector>

#include "plugin/errors/usage_error.h"
#include "plugin/models/catalog.h"
#include "plugin/models/constants.h"
#include "plugin/models/err_response.h"
#include "plugin/models/instance.h"
#include "plugin/models/request_bodies.h"
#include "plugin/models/resource_groups.h"
#include "plugin/session.h"
#include "plugin/utils/backend_call.h"
#include "plugin/utils/create_inputs.h"
#include "plugin/utils/params.h"
#include "plugin/utils/plan_choice.h"
#include "plugin/utils/security/client.h"
#include "sdk/options/parser.h"
#include "sdk/plugin/plugin_context.h"
#include "sdk/rest/holder.h"
#include "sdk/rest/request.h"
#include "sdk/terminal/color.h"
#include "sdk/terminal/ui.h"
#include "sdk/trace/printer.h"

namespace krest {

namespace {

// Filled in by the parser in Run. Cmd, Name, Plan and Location are positionals; the other members
// come from flags and stay empty or false when a flag is not given.
struct CreateOptions {
  std::string Cmd;
  std::string Name;
  std::string Plan;
  std::string Location;
  std::string SSHKey;
  std::string SSHKeyPath;
  std::string RegistrationDefinition;
  std::string RegistrationDefinitionPath;
  std::string ImageTag;
  std::vector<std::string> Environment;
  std::vector<std::string> Tags;
  std::string ResourceGroup;
  bool OutboundOnly = false;
};

// Lists every member in declaration order under one record name. A member added to the struct is
// not traced until it is also added here.
sdk::Value OptionsTraceValue(const CreateOptions& o) {
  return sdk::Value::Record("commands.CreateOptions",
                            {o.Cmd, o.Name, o.Plan, o.Location, o.SSHKey, o.SSHKeyPath,
                             o.RegistrationDefinition, o.RegistrationDefinitionPath, o.ImageTag,
                             o.Environment, o.Tags, o.ResourceGroup, o.OutboundOnly});
}

// Traces only each plan's name, ID, locations and English display name, nested as records, not the
// whole catalog entry.
sdk::Value PlansTraceValue(const std::vector<models::Plan>& plans) {
  sdk::Value::List list;
  for (const models::Plan& p : plans) {
    sdk::Value display = sdk::Value::Record("models.PlanDisplay", {p.Overview.English.DisplayName});
    list.push_back(sdk::Value::Record(
        "models.Plan",
        {p.Name, p.ID, p.Locations, sdk::Value::Record("models.PlanOverview", {display})}));
  }
  return list;
}

// What the creation request needs beyond NAME and the tags.
struct UserInputs {
  models::Parameters parameters;
  // Filled by DetermineResourceGroup; location and planID come from GetPlanIDAndLocation.
  std::string resGroupID;
  std::string location;
  std::string planID;
};

// The steps of one run; it lives as long as Run.
class Creation {
 public:
  // Holds references to the session's UI, logger and translator, so the object must not outlive
  // the session it was built from.
  explicit Creation(Session& session)
      : session_(session), ui_(session.ui()), logger_(session.logger()), tr_(session.tr()) {}

  sdk::Result<UserInputs> handleUserInputs(const CreateOptions& opts);
  sdk::Result<std::string> DetermineResourceGroup(const std::string& wanted);
  sdk::Result<models::KrestCatalog> getKrestCatalog();
  // The plan ID and the location; on a failing location prompt the error
  // comes with the preset location.
  struct PlanAndLocation {
    std::string planID;
    std::string location;
    sdk::Status err;
  };
  sdk::Result<PlanAndLocation> GetPlanIDAndLocation(const std::string& planValue,
                                                    const std::string& locationValue);
  sdk::Status Submit(const CreateOptions& opts, const UserInputs& inputs);

 private:
  Session& session_;
  sdk::terminal::UI& ui_;
  sdk::trace::Printer& logger_;
  const Translator& tr_;
};

// The local inputs are checked before any network call. A bad key path or invalid parameters
// therefore fail without contacting the resource controller or the catalog.
sdk::Result<UserInputs> Creation::handleUserInputs(const CreateOptions& opts) {
  logger_.Tracef(">> handleUserInputs: %v", OptionsTraceValue(opts));
  ImageInputs image;
  image.outboundOnly = opts.OutboundOnly;
  auto ssh = GetParamFromCmdlineOrFile(logger_, tr_, opts.SSHKey, opts.SSHKeyPath, false);
  if (!ssh.ok()) return ssh.error();
  image.sshKey = std::move(ssh.value());
  auto definition = GetParamFromCmdlineOrFile(logger_, tr_, opts.RegistrationDefinition,
                                              opts.RegistrationDefinitionPath, true);
  if (!definition.ok()) return definition.error();
  image.registrationDefinition = std::move(definition.value());
  image.imageTag = opts.ImageTag;
  image.environment = opts.Environment;

  UserInputs inputs;
  auto parameters = BuildImageParameters(logger_, tr_, image);
  if (!parameters.ok()) return parameters.error();
  inputs.parameters = std::move(parameters.value());

  auto group = DetermineResourceGroup(opts.ResourceGroup);
  if (!group.ok()) return group.error();
  inputs.resGroupID = std::move(group.value());

  auto chosen = GetPlanIDAndLocation(opts.Plan, opts.Location);
  // Both a failed catalog read and a failed location prompt end up in err. In the second case
  // planID and location are still copied, so the trace below shows them.
  sdk::Status err = chosen.ok() ? chosen->err : chosen.status();
  if (chosen.ok()) {
    inputs.planID = chosen->planID;
    inputs.location = chosen->location;
  }
  logger_.Tracef(
      "<< handleUserInputs: {params: %v, resGroupID: %s, location: %s, planID: %s, err: %v}",
      ParametersTraceValue(inputs.parameters), inputs.resGroupID, inputs.location, inputs.planID,
      err ? sdk::Value(*err) : sdk::Value());
  // The error is returned only after the trace line, so the trace records the choices even when
  // the step fails.
  if (err) return *err;
  return inputs;
}

// Lists the account's resource groups and lets ChooseResourceGroup pick one for `wanted`. An empty
// ID from it means that no group fits, and that becomes an error.
sdk::Result<std::string> Creation::DetermineResourceGroup(const std::string& wanted) {
  logger_.Traceln(">> DetermineResourceGroup");
  const auto& endpoint = session_.Endpoint(endpoint::kResourceController);
  if (endpoint.error) return sdk::Error(tr_.TrP("getRCUrlFailed", *endpoint.error));
  logger_.Tracef("DetermineResourceGroup: res_crtl_url=%v/v2/resource_groups", endpoint.value);

  auto request = sdk::rest::GetRequest(endpoint.value + "/v2/resource_groups");
  // Restricts the listing to the current account by its GUID.
  request.Query("account_id", session_.context().CurrentAccount().GUID);
  auto groups = CallBackend<models::ResourceGroupsResponse, void>(session_, std::move(request));
  if (!groups.ok()) return sdk::Error(tr_.TrP("retrieveResGrpFailed", groups.error()));

  std::string id = ChooseResourceGroup(groups->ResourceGroups, wanted);
  logger_.Tracef("<< DetermineResourceGroup: %s", id);
  if (id.empty()) return sdk::Error(tr_.Tr("determineResGrpFailed"));
  return id;
}

sdk::Result<models::KrestCatalog> Creation::getKrestCatalog() {
  logger_.Traceln(">> getKrestCatalog");
  const auto& endpoint = session_.Endpoint(endpoint::kCatalog);
  if (endpoint.error) return sdk::Error(tr_.TrP("getCatalogUrlFailed", *endpoint.error));
  const std::string path = std::string("/api/v1/") + models::kServiceCatalogID;
  logger_.Tracef("getKrestCatalog: catalog_url=%v" + path, endpoint.value);

  auto request = sdk::rest::GetRequest(endpoint.value + path);
  request.Query("depth", "1");
  auto catalog = CallBackend<models::KrestCatalog, void>(session_, std::move(request));
  if (!catalog.ok()) return sdk::Error(tr_.TrP("queryCatalogFailed", catalog.error()));
  logger_.Tracef("<< getKrestCatalog: %s", PlansTraceValue(catalog->Plans));
  return catalog;
}

sdk::Result<Creation::PlanAndLocation> Creation::GetPlanIDAndLocation(
    const std::string& planValue, const std::string& locationValue) {
  logger_.Tracef(">> GetPlanIDAndLocation: {planValue: %s, locationValue: %s}", planValue,
                 locationValue);
  // A catalog error ends the step before any plan or location prompt.
  auto catalog = getKrestCatalog();
  if (!catalog.ok()) return catalog.error();

  // An empty id means that planValue matched no plan; names then holds the plans that can be
  // offered as choices.
  PlanMatch plans = MatchPlan(catalog.value(), planValue);
  PlanAndLocation out;
  std::string planName = plans.name;
  out.planID = plans.id;
  if (out.planID.empty()) {
    // With no plan that has a location there is nothing to offer.
    if (plans.names.empty()) return sdk::Error(tr_.TrP("getPlanIDFailed", planValue));
    ui_.Warn("%s", tr_.TrP("getPlanIDFailed", planValue));
    // Presets the prompt to the first listed plan before Resolve writes the user's choice.
    planName = plans.names.front();
    if (auto err = ui_.ChoicesPrompt(tr_.Tr("selectPlan"), plans.names)->Resolve(&planName)) {
      return *err;
    }
    logger_.Tracef("GetPlanIDAndLocation: Selected plan with name: %s", planName);
    out.planID = plans.idByName[planName];
  }

  // Locations are taken from the plan finally used, whether it was matched or chosen. A location
  // that is valid only for another plan is therefore refused.
  const std::vector<std::string>& locations = plans.locationsByName[planName];
  // Exact string equality: "EU" does not match a listed "eu", so the user is prompted.
  if (std::find(locations.begin(), locations.end(), locationValue) != locations.end()) {
    out.location = locationValue;
  } else {
    ui_.Warn("%s", tr_.TrP("getLocationFailed", locationValue));
    // The preset is the bare ID, which equals no choice text: the prompt
    // shows no default number, and an empty answer keeps the first location.
    std::string answer = locations.front();
    out.err = ui_.ChoicesPrompt(tr_.Tr("selectLocation"), LocationChoices(locations, tr_))
                  ->Resolve(&answer);
    // The answer is a display text built by LocationChoices, or the bare preset. LocationOfChoice
    // turns it back into the location ID the body needs.
    out.location = LocationOfChoice(answer);
  }
  logger_.Tracef("<< GetPlanIDAndLocation: {planID: %s, location: %s, err: %v}", out.planID,
                 out.location, out.err ? sdk::Value(*out.err) : sdk::Value());
  return out;
}

sdk::Status Creation::Submit(const CreateOptions& opts, const UserInputs& inputs) {
  const auto& endpoint = session_.Endpoint(endpoint::kResourceController);
  if (endpoint.error) return sdk::Error(tr_.TrP("getResCtrlUrlFailedWith", *endpoint.error));
  logger_.Tracef("CreateInstance: res_crtl_url=%v/v2/resource_instances", endpoint.value);

  models::CreateRequestBody body;
  body.Name = opts.Name;
  body.Target = inputs.location;
  body.ResourceGroup = inputs.resGroupID;
  body.Plan = inputs.planID;
  // Tags are set only when some were given; otherwise the body keeps its default Tags.
  if (!opts.Tags.empty()) body.Tags = opts.Tags;
  body.Parameters = inputs.parameters;
  // If encoding refuses the body, its error is returned before any request is sent.
  auto text = EncodeCreateBody(body, tr_);
  if (!text.ok()) return text.error();

  models::Instance created;
  models::ErrResponse refusal;
  // Both holders are passed to Do. After the call, `created` supplies the CRN for the success
  // messages and `refusal` supplies the reason on failure.
  sdk::rest::JsonHolder<models::Instance> success(created);
  sdk::rest::JsonHolder<models::ErrResponse> failure(refusal);
  // Sent without the typed backend call: the outcome depends on the exact
  // status of a success and on the error record's description.
  auto request = sdk::rest::PostRequest(endpoint.value + "/v2/resource_instances");
  request.Set("Authorization", session_.context().IAMToken());
  request.Body(std::move(text.value()));
  auto result = session_.client().Do(request, &success, &failure);

  // On a failed call, a refusal record that has a message wins over the transport error, and its
  // detailed description is preferred when present. For example, Message "bad" with Description
  // "plan closed" reports "plan closed".
  if (result.error) {
    if (!refusal.Message.empty()) {
      const std::string& reason =
          refusal.Details.Description.empty() ? refusal.Message : refusal.Details.Description;
      return sdk::Error(tr_.TrP("provisioningFailed", reason));
    }
    return sdk::Error(tr_.TrP("provisioningFailed", *result.error));
  }
  // A missing response counts as status 0, which falls into the failure branch below.
  const int status = result.response ? result.response->status : 0;
  // 200 means the instance was created. 202 means provisioning was accepted, and the user is shown
  // the instance command for the new CRN. Any other status, 201 for example, is reported as a
  // failure with its number.
  if (status == 200) {
    ui_.Ok();
    ui_.Say(tr_.TrP("instanceCreated", sdk::terminal::EntityNameColor(created.Crn)));
  } else if (status == 202) {
    ui_.Ok();
    ui_.Say(tr_.TrPs(
        "provisioningAccepted",
        {{"instance", sdk::terminal::EntityNameColor(created.Crn)},
         {"command", sdk::terminal::CommandColor("arvctl krest instance " + created.Crn)}}));
  } else {
    return sdk::Error(tr_.TrP("provisioningFailedWithHttpRC", status));
  }
  // Reached only after a success message; failures return above without this trace line.
  logger_.Traceln("<< CreateInstance");
  return sdk::Ok();
}

}  // namespace

sdk::Status CreateInstance::Run(const std::vector<std::string>& args) {
  logger().Tracef(">> CreateInstance: %v", args);

  CreateOptions opts;
  sdk::options::Parser parser;
  parser.Required("Cmd", &opts.Cmd)
      .Required("Name", &opts.Name)
      .Required("Plan", &opts.Plan)
      .Required("Location", &opts.Location)
      .Declare(row_.flags, {{"ssh", &opts.SSHKey},
                            {"ssh-path", &opts.SSHKeyPath},
                            {"rd", &opts.RegistrationDefinition},
                            {"rd-path", &opts.RegistrationDefinitionPath},
                            {"image-tag", &opts.ImageTag},
                            {"tag", &opts.Tags},
                            {"resource_group", &opts.ResourceGroup},
                            {"environment", &opts.Environment},
                            {"outbound-only", &opts.OutboundOnly}});
  auto parsed = parser.Parse(args);
  // If parsing fails while any required positional is still empty, one message shows all three
  // values as far as they were filled, instead of the parser's own message.
  if (!parsed.ok()) {
    if (opts.Name.empty() || opts.Plan.empty() || opts.Location.empty()) {
      return BuildErrorWithCause(
          tr().TrPs("missingReqParam",
                    {{"name", opts.Name}, {"plan", opts.Plan}, {"location", opts.Location}}));
    }
    return BuildErrorWithCause(parsed.error().message());
  }
  // The same leftover check as CommandBase::ParseArgs, applied to the direct parse above.
  if (!parsed->rest.empty()) {
    return BuildErrorWithCause(tr().TrP("unsupportedParameters", parsed->rest));
  }

  logger().Tracef("Cmd: %s", opts.Cmd);
  logger().Tracef("Name: %s", opts.Name);
  logger().Tracef("Plan: %s", opts.Plan);
  logger().Tracef("Location: %s", opts.Location);
  logger().Tracef("SSHKey: %s", opts.SSHKey);
  logger().Tracef("SSHKeyPath: %s", opts.SSHKeyPath);
  logger().Tracef("RegistrationDefinition: %s", opts.RegistrationDefinition);
  logger().Tracef("RegistrationDefinitionPath: %s", opts.RegistrationDefinitionPath);
  logger().Tracef("Cloud Tags: %s", opts.Tags);
  logger().Tracef("ImageTag: %s", opts.ImageTag);
  logger().Tracef("Environment: %s", opts.Environment);
  logger().Tracef("ResourceGroup: %s", opts.ResourceGroup);

  // Creation borrows the session's references and lives only for this call. Nothing is sent unless
  // every input step succeeds.
  Creation creation(session());
  auto inputs = creation.handleUserInputs(opts);
  if (!inputs.ok()) return inputs.error();
  return creation.Submit(opts, inputs.value());
}

}  // namespace krest
