/*
 * Holds the offline steps of instance-create. BuildImageParameters picks the image fields from the
 * read options, and ChooseResourceGroup maps the wanted group to an ID. EncodeCreateBody renders
 * and checks the body, and ParametersTraceValue shapes the parameters for the trace.
 */
#include "plugin/utils/create_inputs.h"

#include "plugin/utils/params.h"

namespace krest {

sdk::Result<models::Parameters> BuildImageParameters(sdk::trace::Printer& logger,
                                                     const Translator& tr,
                                                     const ImageInputs& inputs) {
  models::Parameters params;
  params.IsCLIRequest = true;
  params.IsOutboundOnly = inputs.outboundOnly;
  const bool has_definition = !inputs.registrationDefinition.empty();
  const bool has_tag = !inputs.imageTag.empty();
  // Both definition and tag give a self-provided image with optional environment. Exactly one of
  // them is an error. Neither gives the SSH key, and any -e values are then ignored.
  if (has_definition && has_tag) {
    if (!inputs.environment.empty()) {
      auto env = ExtractEnvConfig(logger, tr, inputs.environment);
      if (!env.ok()) return env.error();
      params.Env = std::move(env.value());
    }
    // The definition goes into the body as a JSON string of its own text;
    // the body's encoding checks that the quoted text is one.
    params.RegistrationDefinition = "\"" + inputs.registrationDefinition + "\"";
    params.ImageTag = inputs.imageTag;
    // A self-provided image brings its own access; the SSH key is not sent.
  } else if (has_definition || has_tag) {
    return sdk::Error(tr.Tr("mandatoryBYOIParamMissing"));
  } else {
    params.SSHPublicKey = inputs.sshKey;
  }
  return params;
}

std::string ChooseResourceGroup(const std::vector<models::ResourceGroupInstance>& groups,
                                const std::string& wanted) {
  for (const models::ResourceGroupInstance& g : groups) {
    // With wanted empty, the first group flagged Default wins. Otherwise the first match by name
    // or ID wins, so the list order decides between duplicates.
    if (wanted.empty() ? g.Default : (g.Name == wanted || g.ID == wanted)) return g.ID;
  }
  return "";
}

sdk::Result<std::string> EncodeCreateBody(const models::CreateRequestBody& body,
                                          const Translator& tr) {
  auto text = models::EncodeBody(body);
  // The encoder's error is kept as the parameter of provisioningFailed.
  if (!text.ok()) return sdk::Error(tr.TrP("provisioningFailed", text.error()));
  return text;
}

sdk::Value ParametersTraceValue(const models::Parameters& p) {
  // A missing Env shows as an empty map, so the trace record keeps six fields in the same order.
  sdk::Value env = p.Env ? sdk::Value(*p.Env) : sdk::Value(sdk::Value::Map{});
  return sdk::Value::Record("models.Parameters",
                            {p.SSHPublicKey, p.ImageTag, p.RegistrationDefinition, p.IsCLIRequest,
                             env, p.IsOutboundOnly});
}

}  // namespace krest
