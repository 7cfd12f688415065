// A point in time whose JSON form is an integer: whole seconds since
// 1970-01-01 00:00:00 UTC. Used for the expiry of a login token.
#pragma once

#include <chrono>

#include "sdk/base/json.h"
#include "sdk/base/result.h"

namespace sdk::rest {

struct UnixTime {
  std::chrono::system_clock::time_point time{};

  std::int64_t Seconds() const;
  static UnixTime FromSeconds(std::int64_t seconds);
  bool operator==(const UnixTime&) const = default;
};

// A JSON value that is not an integer is a decoding error.
Status FromJson(const sdk::json::Json& value, UnixTime& out);
sdk::json::Json ToJson(const UnixTime& value);
// Reads the member `key` of a record; missing or null leaves `out` unchanged.
Status ReadUnixTime(const sdk::json::Json& object, const char* key, UnixTime& out);

}  // namespace sdk::rest
