/*
 * Converts UnixTime to and from JSON integers counting seconds since the epoch. Decoding accepts
 * signed or unsigned integers and rejects magnitudes beyond what a system_clock time point can
 * hold, so FromSeconds is not handed such a value. Errors name the member when the value is read
 * through ReadUnixTime, and never include the value itself.
 */
#include "sdk/rest/unix_time.h"

#include <cstdint>

namespace sdk::rest {

namespace {

// The error names the member when there is one and never quotes the value.
Error NotAnInteger(const sdk::json::Json& value, const char* key) {
  if (key) return sdk::json::MemberKindError(key, value, "a time in whole seconds");
  return Error("the answer holds " + sdk::json::KindName(value) +
                   " where a time in whole seconds is expected",
               "JsonTypeError");
}

Error OutOfRange(const char* key) {
  const std::string who = key ? "member \"" + std::string(key) + "\"" : "the answer";
  return Error(who + " holds a time out of range", "JsonTypeError");
}

// Seconds that a system_clock time point can hold without overflow.
constexpr std::int64_t kMaxSeconds =
    std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::duration::max())
        .count();

Status Decode(const sdk::json::Json& value, const char* key, UnixTime& out) {
  std::int64_t seconds = 0;
  // Unsigned values are range-checked before narrowing, so a count above the signed maximum cannot
  // wrap to a negative time.
  if (value.is_number_unsigned()) {
    auto u = value.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(kMaxSeconds)) return OutOfRange(key);
    seconds = static_cast<std::int64_t>(u);
  } else if (value.is_number_integer()) {
    seconds = value.get<std::int64_t>();
    // Times before 1970 are accepted down to the negative of the bound, mirroring the upper check.
    if (seconds < -kMaxSeconds) return OutOfRange(key);
  } else {
    return NotAnInteger(value, key);
  }
  out = UnixTime::FromSeconds(seconds);
  return Ok();
}

}  // namespace

// duration_cast truncates toward zero, so a time 1.5 seconds before the epoch gives -1.
std::int64_t UnixTime::Seconds() const {
  return std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
}

UnixTime UnixTime::FromSeconds(std::int64_t seconds) {
  return UnixTime{std::chrono::system_clock::time_point(std::chrono::seconds(seconds))};
}

Status FromJson(const sdk::json::Json& value, UnixTime& out) { return Decode(value, nullptr, out); }

// Encodes the whole-second count, so any sub-second part is dropped.
sdk::json::Json ToJson(const UnixTime& value) { return value.Seconds(); }

Status ReadUnixTime(const sdk::json::Json& object, const char* key, UnixTime& out) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return Ok();
  // The key is passed on so that a decoding error names the member.
  return Decode(*it, key, out);
}

}  // namespace sdk::rest
