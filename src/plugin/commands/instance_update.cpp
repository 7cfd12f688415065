/*
 * Updates one instance's parameters through the resource controller. Run parses the flags,
 * resolves the instance and asks for confirmation unless --force is set. handleUserInputs then
 * builds the parameters, including a drawn number, and executeUpdate sends them by PATCH through
 * sendUpdate. If the first answer is 200, a second PATCH follows with the number raised by one.
 * The answer statuses decide between the accepted message, printed by sayAccepted, and an error
 * naming the status.
 */
#include "plugin/commands/instance_update.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "plugin/errors/usage_error.h"
#include "plugin/utils/helper.h"
#include "plugin/utils/identifier.h"
#include "plugin/utils/params.h"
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

// The CRN is appended to this prefix to form the command shown in the accepted message.
constexpr const char* kInstanceCommand = "arvctl krest instance ";

// Trace record of the options, with fields in declaration order.
sdk::Value OptionsTraceValue(const UpdateOptions& o) {
  return sdk::Value::Record("commands.UpdateOptions",
                            {o.Cmd, o.Crn, o.RegistrationDefinition, o.RegistrationDefinitionPath,
                             o.ImageTag, o.Environment, o.Force});
}

sdk::Value ParametersTraceValue(const models::UpdateParameters& p) {
  // A missing Env is traced as an empty map, so the record always has the same six fields.
  sdk::Value env = p.Env ? sdk::Value(*p.Env) : sdk::Value(sdk::Value::Map{});
  return sdk::Value::Record(
      "models.UpdateParameters",
      {p.SSHPublicKey, p.ImageTag, p.RegistrationDefinition, p.IsCLIRequest, env, p.RandomNumber});
}

}  // namespace

// Calls getrandom with flags 0. Its ssize_t result becomes long, which matches the RandomSource
// contract of a byte count or -1.
RandomSource SystemRandomSource() {
  return [](void* buffer, std::size_t length) -> long {
    return static_cast<long>(::getrandom(buffer, length, 0));
  };
}

// For example, byte 157 gives 57, and so does byte 57. Byte 230 is dropped and another byte is
// read.
sdk::Result<std::int64_t> DrawUpdateNumber(const RandomSource& source) {
  // Bytes from 200 up are drawn again, so that every number from 0 to 99
  // comes from exactly two byte values.
  for (;;) {
    unsigned char byte = 0;
    const long got = source(&byte, 1);
    // An interrupted read is retried and is not counted as a failure.
    if (got < 0 && errno == EINTR) continue;
    if (got != 1) {
      // A read that returns 0 bytes sets no errno, so EIO is reported instead. A read returning -1
      // reports the errno it left.
      const int err = got < 0 ? errno : EIO;
      return sdk::Error(std::string("getrandom: ") + std::strerror(err), "RandomSourceError", err);
    }
    if (byte < 200) return static_cast<std::int64_t>(byte % 100);
  }
}

sdk::Status UpdateInstance::Run(const std::vector<std::string>& args) {
  logger().Tracef(">> UpdateInstance: %v", args);

  UpdateOptions opts;
  sdk::options::Parser parser;
  // Besides Cmd and Crn, five flags from the command row are bound: rd, rd-path, image-tag,
  // environment and force.
  parser.Required("Cmd", &opts.Cmd)
      .Optional("Crn", &opts.Crn)
      .Declare(row_.flags, {{"rd", &opts.RegistrationDefinition},
                            {"rd-path", &opts.RegistrationDefinitionPath},
                            {"image-tag", &opts.ImageTag},
                            {"environment", &opts.Environment},
                            {"force", &opts.Force}});
  auto parsed = ParseArgs(parser, args);
  if (!parsed.ok()) return parsed.error();

  // Resolved before the prompt, so an unknown instance fails without asking the user anything.
  auto chosen = ResolveInstance(opts.Crn);
  if (!chosen.ok()) return chosen.error();

  logger().Tracef("Cmd: %s", opts.Cmd);
  logger().Tracef("CRN: %s", opts.Crn);
  logger().Tracef("RegistrationDefinition: %s", opts.RegistrationDefinition);
  logger().Tracef("RegistrationDefinitionPath: %s", opts.RegistrationDefinitionPath);
  logger().Tracef("ImageTag: %s", opts.ImageTag);
  logger().Tracef("Environment: %s", opts.Environment);
  logger().Tracef("ForceFlag: %v", opts.Force);

  // The warning is printed first, then the prompt. A failed prompt is an error, and a declined one
  // ends with Ok.
  if (!opts.Force) {
    ui().Warn("%s", tr().Tr("warnUpdateInstance"));
    bool confirmed = false;
    if (auto failed = ui().Prompt(tr().Tr("promptUpdateInstance"))->Resolve(&confirmed)) {
      return sdk::Error(tr().TrP("updateFailed", *failed));
    }
    if (!confirmed) {
      ui().Say(tr().Tr("updateCancelled"));
      ui().Ok();
      return sdk::Ok();
    }
  }

  // Runs only after confirmation, so a declined prompt reads no file and draws no number.
  auto params = handleUserInputs(opts);
  if (!params.ok()) return params.error();
  // The parameters are moved in, because executeUpdate takes its own copy and changes
  // RandomNumber.
  if (auto failed = executeUpdate(chosen->crn, std::move(params.value()))) return failed;

  logger().Traceln("<< UpdateInstance");
  return sdk::Ok();
}

sdk::Result<models::UpdateParameters> UpdateInstance::handleUserInputs(const UpdateOptions& opts) {
  logger().Tracef(">> handleUserInputs: %v", OptionsTraceValue(opts));
  models::UpdateParameters params;
  // Set on every request built here.
  params.IsCLIRequest = true;

  // A failing random source ends the command before any file is read or any request is sent.
  auto number = DrawUpdateNumber(SystemRandomSource());
  if (!number.ok()) return number.error();
  params.RandomNumber = number.value();

  // Read even when it is not sent, so that a path naming no file is reported.
  auto definition = GetParamFromCmdlineOrFile(logger(), tr(), opts.RegistrationDefinition,
                                              opts.RegistrationDefinitionPath, true);
  if (!definition.ok()) return definition.error();

  // The definition and the environment belong to a new image; without one
  // they are not sent.
  if (!opts.ImageTag.empty()) {
    params.ImageTag = opts.ImageTag;
    if (!opts.Environment.empty()) {
      // Parsed only when both an image tag and environment entries are given. A parse error ends
      // the command.
      auto env = ExtractEnvConfig(logger(), tr(), opts.Environment);
      if (!env.ok()) return env.error();
      params.Env = std::move(env.value());
    }
    // The definition goes into the body as a JSON string of its own text;
    // the body's encoding checks that the quoted text is one.
    if (!definition->empty()) params.RegistrationDefinition = "\"" + definition.value() + "\"";
  }

  logger().Tracef("<< handleUserInputs: {params: %v, err: %v}", ParametersTraceValue(params),
                  sdk::Value());
  // Without an image tag, only IsCLIRequest and RandomNumber are set among the fields filled here.
  return params;
}

sdk::Result<UpdateInstance::Answer> UpdateInstance::sendUpdate(
    const std::string& url, const models::UpdateParameters& params) {
  models::UpdateRequestBody body;
  body.Parameters = params;
  // A registration definition that is not one JSON string makes the body
  // invalid; such a body is never sent.
  auto text = models::EncodeBody(body);
  // A failed encoding is reported as updateFailed, and no request goes out.
  if (!text.ok()) return sdk::Error(tr().TrP("updateFailed", text.error()));

  auto request = sdk::rest::PatchRequest(url);
  request.Set("Authorization", context().IAMToken());
  request.Body(std::move(text.value()));
  Answer answer;
  sdk::rest::JsonHolder<models::Instance> success(answer.instance);
  auto result = session().client().Do(request, &success, nullptr);
  // No response at all means the request failed before any status came back.
  if (!result.response) return sdk::Error(tr().TrP("updateFailed", *result.error));
  answer.status = result.response->status;
  // Only the answers 200 and 202 are read; any other success status is
  // reported by its code, also when it came without a body (204).
  const bool read = answer.status == 200 || answer.status == 202;
  // Examples: 200 with a client error fails, and 500 fails. 204 with a client error passes with
  // status 204, which executeUpdate then reports as updateFailedWithHttpRC.
  if (result.error && (read || answer.status < 200 || answer.status > 299)) {
    return sdk::Error(tr().TrP("updateFailed", *result.error));
  }
  return answer;
}

// The printed command is kInstanceCommand followed by the uncoloured CRN, while vsName and crn are
// shown coloured.
void UpdateInstance::sayAccepted(const std::string& vsName, const std::string& crn) {
  ui().Ok();
  ui().Say(tr().TrPs("updateAccepted",
                     {{"vsName", sdk::terminal::EntityNameColor(vsName)},
                      {"crn", sdk::terminal::EntityNameColor(crn)},
                      {"command", sdk::terminal::CommandColor(kInstanceCommand + crn)}}));
}

sdk::Status UpdateInstance::executeUpdate(const sdk::crn::CRN& crn,
                                          models::UpdateParameters params) {
  const auto& endpoint = session().Endpoint(endpoint::kResourceController);
  if (endpoint.error) return sdk::Error(tr().TrP("getResCtrlUrlFailedWith", *endpoint.error));
  logger().Tracef("UpdateInstance: res_crtl_url=%v/v2/resource_instances", endpoint.value);
  // The ID comes from the listing: it names one instance and nothing else.
  auto id = sdk::rest::PathSegment(crn.ServiceInstance);
  if (!id.ok()) return sdk::Error(tr().TrP("updateFailed", id.error()));
  // The same URL serves both the first and the second PATCH.
  const std::string url = endpoint.value + "/v2/resource_instances/" + *id;

  auto first = sendUpdate(url, params);
  if (!first.ok()) return first.error();
  // A 202 on the first request is success. The message uses the name and CRN from the first
  // answer.
  if (first->status == 202) {
    sayAccepted(first->instance.Name, first->instance.Crn);
    return sdk::Ok();
  }
  // Any other status, for example 204, is an error carrying that code. Only a 200 leads to the
  // second request.
  if (first->status != 200) return sdk::Error(tr().TrP("updateFailedWithHttpRC", first->status));

  // A drawn 57 becomes 58, and a drawn 99 becomes 100, so the second number lies between 1 and
  // 100.
  params.RandomNumber += 1;
  logger().Traceln("UpdateInstance: res_crtl_url=/v2/resource_instances");
  auto second = sendUpdate(url, params);
  if (!second.ok()) return second.error();
  // On the second request only 202 ends in success. A 200 and any other status return distinct
  // errors.
  switch (second->status) {
    case 200:
      return sdk::Error(tr().TrP("updateFailedRC", second->status));
    case 202:
      sayAccepted(first->instance.Name, second->instance.Crn);
      return sdk::Ok();
    default:
      return sdk::Error(tr().TrP("updateFailedWithHttpRC", second->status));
  }
}

}  // namespace krest
