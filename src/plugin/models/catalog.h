// The service's entry in the global catalog: its plans with their locations
// and display names.
#pragma once

#include <string>
#include <vector>

#include "sdk/base/json.h"
#include "sdk/base/result.h"

namespace krest::models {

struct PlanDisplay {
  std::string DisplayName;  // "display_name"
};

struct PlanOverview {
  PlanDisplay English;  // "en"
};

struct Plan {
  std::string Name;                    // "name"
  std::string ID;                      // "id"
  std::vector<std::string> Locations;  // "geo_tags": location IDs
  PlanOverview Overview;               // "overview_ui"
};

struct KrestCatalog {
  std::vector<Plan> Plans;  // "children"
};

sdk::Status FromJson(const sdk::json::Json& value, PlanDisplay& out);
sdk::Status FromJson(const sdk::json::Json& value, PlanOverview& out);
sdk::Status FromJson(const sdk::json::Json& value, Plan& out);
sdk::Status FromJson(const sdk::json::Json& value, KrestCatalog& out);
sdk::json::Json ToJson(const PlanDisplay& record);
sdk::json::Json ToJson(const PlanOverview& record);
sdk::json::Json ToJson(const Plan& record);
sdk::json::Json ToJson(const KrestCatalog& record);

}  // namespace krest::models
