// The parts of instance-create that need no network and no terminal: which
// image parameters go into the creation request, which resource group the
// instance joins, and the request body's text, checked before anything is
// sent.
#pragma once

#include <string>
#include <vector>

#include "plugin/i18n/translator.h"
#include "plugin/models/request_bodies.h"
#include "plugin/models/resource_groups.h"
#include "sdk/base/result.h"
#include "sdk/base/value.h"
#include "sdk/trace/printer.h"

namespace krest {

// The image options as read: the SSH key and the registration definition are
// already taken from the command line or their files (the definition as one
// line).
struct ImageInputs {
  std::string sshKey;
  std::string registrationDefinition;
  std::string imageTag;
  std::vector<std::string> environment;  // the -e values in command-line order
  bool outboundOnly = false;
};

// A self-provided image needs the registration definition and the image tag
// together, and only it takes environment settings; a platform-provided image
// takes the SSH key. Fails with mandatoryBYOIParamMissing when only one of the
// pair is given, or with the error of a malformed environment setting.
sdk::Result<models::Parameters> BuildImageParameters(sdk::trace::Printer& logger,
                                                     const Translator& tr,
                                                     const ImageInputs& inputs);

// The ID of the account's default group when `wanted` is empty, else of the
// first group whose name or ID equals `wanted` exactly; empty when none fits.
std::string ChooseResourceGroup(const std::vector<models::ResourceGroupInstance>& groups,
                                const std::string& wanted);

// The compact body text. A registration definition that does not make one
// JSON string fails with provisioningFailed, so that no such body is sent.
sdk::Result<std::string> EncodeCreateBody(const models::CreateRequestBody& body,
                                          const Translator& tr);

// The parameters as the trace shows them: {ssh imageTag definition
// isCLIRequest environment outboundOnly}.
sdk::Value ParametersTraceValue(const models::Parameters& parameters);

}  // namespace krest
