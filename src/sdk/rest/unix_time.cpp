#include "sdk/rest/unix_time.h"

#include <cstdint>

namespace sdk::rest {

namespace {

Error NotAnInteger(const sdk::json::Json& value, const char* key) {
  std::string where = key ? std::string(" into field ") + key : std::string();
  return Error(
      "json: cannot unmarshal " + sdk::json::Encode(value) + where + " of type rest.UnixTime",
      "JsonTypeError");
}

// Seconds that a system_clock time point can hold without overflow.
constexpr std::int64_t kMaxSeconds =
    std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::duration::max())
        .count();

Status Decode(const sdk::json::Json& value, const char* key, UnixTime& out) {
  std::int64_t seconds = 0;
  if (value.is_number_unsigned()) {
    auto u = value.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(kMaxSeconds)) return NotAnInteger(value, key);
    seconds = static_cast<std::int64_t>(u);
  } else if (value.is_number_integer()) {
    seconds = value.get<std::int64_t>();
    if (seconds < -kMaxSeconds) return NotAnInteger(value, key);
  } else {
    return NotAnInteger(value, key);
  }
  out = UnixTime::FromSeconds(seconds);
  return Ok();
}

}  // namespace

std::int64_t UnixTime::Seconds() const {
  return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
}

UnixTime UnixTime::FromSeconds(std::int64_t seconds) {
  return UnixTime{std::chrono::system_clock::time_point(std::chrono::seconds(seconds))};
}

Status FromJson(const sdk::json::Json& value, UnixTime& out) { return Decode(value, nullptr, out); }

sdk::json::Json ToJson(const UnixTime& value) { return value.Seconds(); }

Status ReadUnixTime(const sdk::json::Json& object, const char* key, UnixTime& out) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return Ok();
  return Decode(*it, key, out);
}

}  // namespace sdk::rest
