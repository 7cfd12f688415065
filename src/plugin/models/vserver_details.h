// The service backend's record of one virtual server.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sdk/base/json.h"
#include "sdk/base/result.h"

namespace krest::models {

struct Storage {
  std::int64_t Size = 0;  // "size", bytes; not shown in the table
  std::int64_t Boot = 0;  // "boot", bytes
  std::int64_t Data = 0;  // "data", bytes
};

struct Network {
  std::string PublicIP;       // "public_ip"
  std::string PrivateIP;      // "private_ip"
  bool OutboundOnly = false;  // "outbound_only"
};

struct VServerDetails {
  std::string Image;              // "image": image name, shown for self-provided images
  std::int64_t Memory = 0;        // "memory", bytes
  std::string Name;               // "name": decoded, not shown
  std::int64_t CPU = 0;           // "cpu"
  std::string PublicKey;          // "publicKey": fingerprint of the server's SSH key
  models::Storage Storage;        // "storage"
  std::string Plan;               // "plan": plan title
  std::string ImageType;          // "type": "byoi"/"self-provided", else the OS of the image
  std::int64_t FreeTimeLeft = 0;  // "freeTimeLeft", passed through unchanged
  std::string Status;             // "status": empty means the backend gave no details
  models::Network Network;        // "network"
  // "environment": an object of arbitrary JSON values; absent when not sent.
  std::optional<sdk::json::Json> Environment;
  std::int64_t UpdatedAt = 0;  // "updatedAt", milliseconds since the epoch
  std::int64_t CreatedAt = 0;  // "createdAt", milliseconds since the epoch
};

// A self-provided image is "byoi" or "self-provided", exactly; every other
// value, the empty one included, is a platform-provided image.
bool IsSelfProvided(const VServerDetails& details);

sdk::Status FromJson(const sdk::json::Json& value, Storage& out);
sdk::Status FromJson(const sdk::json::Json& value, Network& out);
sdk::Status FromJson(const sdk::json::Json& value, VServerDetails& out);
sdk::json::Json ToJson(const Storage& record);
sdk::json::Json ToJson(const Network& record);
sdk::json::Json ToJson(const VServerDetails& record);

}  // namespace krest::models
