// The resource controller's list of the account's resource groups.
#pragma once

#include <string>
#include <vector>

#include "sdk/base/json.h"
#include "sdk/base/result.h"

namespace krest::models {

struct ResourceGroupInstance {
  std::string ID;        // "id"
  std::string Name;      // "name"
  bool Default = false;  // "default": the account's default group
};

struct ResourceGroupsResponse {
  std::vector<ResourceGroupInstance> ResourceGroups;  // "resources"
};

sdk::Status FromJson(const sdk::json::Json& value, ResourceGroupInstance& out);
sdk::Status FromJson(const sdk::json::Json& value, ResourceGroupsResponse& out);
sdk::json::Json ToJson(const ResourceGroupInstance& record);
sdk::json::Json ToJson(const ResourceGroupsResponse& record);

}  // namespace krest::models
