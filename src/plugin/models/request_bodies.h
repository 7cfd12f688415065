// The bodies that instance-create and instance-update send to the resource
// controller. They are written compactly by EncodeBody; the registration
// definition is raw JSON text copied into the body as it stands, so it is
// checked there and an invalid one makes the encoding fail.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sdk/base/json.h"
#include "sdk/base/result.h"

namespace krest::models {

struct Parameters {
  std::string SSHPublicKey;            // "sshPublicKey", omitted when empty
  std::string ImageTag;                // "imageTag", omitted when empty
  std::string RegistrationDefinition;  // "registrationDefinition": raw JSON, omitted when empty
  bool IsCLIRequest = false;           // "isCLIRequest"; the commands always set true
  std::optional<std::map<std::string, std::string>> Env;  // "environment", nullable
  bool IsOutboundOnly = false;                            // "outboundOnly"
};

struct CreateRequestBody {
  std::string Name;                              // "name"
  std::string Target;                            // "target": location ID
  std::string ResourceGroup;                     // "resource_group": resource group ID
  std::string Plan;                              // "resource_plan_id"
  std::optional<std::vector<std::string>> Tags;  // "tags", null when no tag was given
  models::Parameters Parameters;                 // "parameters"
};

struct UpdateParameters {
  std::string SSHPublicKey;            // "sshPublicKey", omitted when empty
  std::string ImageTag;                // "imageTag", omitted when empty
  std::string RegistrationDefinition;  // "registrationDefinition": raw JSON, omitted when empty
  bool IsCLIRequest = false;           // "isCLIRequest"
  std::optional<std::map<std::string, std::string>> Env;  // "environment", nullable
  std::int64_t RandomNumber = 0;                          // "number"
};

struct UpdateRequestBody {
  std::string Name;             // "name", always written
  UpdateParameters Parameters;  // "parameters"
};

// The compact JSON text of a body, ready to send. Fails when the registration
// definition is not one valid JSON value.
sdk::Result<std::string> EncodeBody(const CreateRequestBody& body);
sdk::Result<std::string> EncodeBody(const UpdateRequestBody& body);

}  // namespace krest::models
