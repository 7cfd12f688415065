// A service instance as the resource controller returns it, and one page of
// the resource controller's instance listing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sdk/base/json.h"
#include "sdk/base/result.h"

namespace krest::models {

struct LastOperation {
  std::string Type;         // "type"
  std::string State;        // "state"
  std::string Description;  // "description"; decoded, never shown
};

struct Instance {
  std::string Crn;          // "crn"
  std::string Name;         // "name"
  std::string Region;       // "region_id"
  std::string State;        // "state": the cloud state
  std::string PlanID;       // "resource_plan_id"
  LastOperation Operation;  // "last_operation"
};

struct Instances {
  std::int64_t Rows = 0;  // "rows_count"
  std::string NextURL;    // "next_url": path and query of the next page; empty on the last
  std::vector<Instance> Resources;  // "resources"
};

sdk::Status FromJson(const sdk::json::Json& value, LastOperation& out);
sdk::Status FromJson(const sdk::json::Json& value, Instance& out);
sdk::Status FromJson(const sdk::json::Json& value, Instances& out);
sdk::json::Json ToJson(const LastOperation& record);
sdk::json::Json ToJson(const Instance& record);
sdk::json::Json ToJson(const Instances& record);

}  // namespace krest::models
