// The plugin's own JSON view of one instance, written by `instances` and
// `instance` with --output json. Optional fields are left out when absent;
// nullable ones are written as null. A present value is written even when it
// is empty text or 0.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sdk/base/json.h"
#include "sdk/base/result.h"

namespace krest::models {

struct VServerPrint {
  std::optional<std::string> Name;                  // "name", omitted when absent
  std::optional<std::string> Crn;                   // "crn", omitted when absent
  std::optional<std::string> Region;                // "region_id", omitted when absent
  std::optional<std::vector<std::string>> Tags;     // "tags", nullable
  std::optional<std::string> State;                 // "state", omitted when absent
  std::optional<std::string> Status;                // "status", omitted when absent
  std::optional<std::string> PlanTitle;             // "resource_plan_title", omitted when absent
  std::optional<std::string> PlanID;                // "resource_plan_id", omitted when absent
  std::optional<std::string> PublicIP;              // "public_ip", omitted when absent
  std::optional<std::string> PrivateIP;             // "internal_ip", omitted when absent
  bool OutboundOnly = false;                        // "outbound_only"
  std::optional<std::int64_t> Storage;              // "storage", nullable
  std::optional<std::int64_t> BootStorage;          // "bootDisk", nullable
  std::optional<std::int64_t> DataStorage;          // "dataDisk", nullable
  std::optional<std::int64_t> Memory;               // "memory", nullable
  std::optional<std::int64_t> CPU;                  // "vcpu", nullable
  std::string ImageType;                            // "image_type"
  std::string ImageOS;                              // "image_os"
  std::optional<std::string> ImageName;             // "image_name", omitted when absent
  std::optional<std::string> PublicKeyFingerprint;  // "public_key_fingerprint", omitted when absent
  std::optional<std::int64_t> FreeTimeLeft;         // "free_time_left", omitted when absent
  std::optional<sdk::json::Json> Environment;  // "environment", nullable; keys sorted on output
  std::string LastOperation;                   // "last_operation"
  std::string UpdatedAt;                       // "updated"
  std::string CreatedAt;                       // "created"
};

sdk::json::Json ToJson(const VServerPrint& record);
sdk::Status FromJson(const sdk::json::Json& value, VServerPrint& out);

}  // namespace krest::models
