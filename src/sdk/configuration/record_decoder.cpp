/*
 * Decodes a JSON object into variables owned by the caller. Each typed registration stores a
 * reader bound to its output. Decode then hands each member, in file order, to the field whose
 * name matches exactly or, failing that, ignoring ASCII case. A repeated member is read each time,
 * so the last one wins.
 */
#include "sdk/configuration/record_decoder.h"

#include <charconv>

namespace sdk::configuration {

namespace {

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM)
bool IsRfc3339(std::string_view s) {
  // The shortest accepted form is 19 date-time characters plus a one-character Z, so this also
  // keeps s[19] and the fixed indexes below in range.
  if (s.size() < 20) return false;
  auto digits_at = [&](size_t pos, size_t n) { return AllDigits(s.substr(pos, n)); };
  if (!digits_at(0, 4) || s[4] != '-' || !digits_at(5, 2) || s[7] != '-' || !digits_at(8, 2) ||
      (s[10] != 'T' && s[10] != 't') || !digits_at(11, 2) || s[13] != ':' || !digits_at(14, 2) ||
      s[16] != ':' || !digits_at(17, 2))
    return false;
  size_t pos = 19;
  if (s[pos] == '.') {
    size_t start = ++pos;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') ++pos;
    if (pos == start) return false;
  }
  std::string_view zone = s.substr(pos);
  // Only Z or a six-character +HH:MM or -HH:MM offset is accepted. Digit ranges, such as a month
  // of 13, are not checked.
  if (zone == "Z" || zone == "z") return true;
  return zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && AllDigits(zone.substr(1, 2)) &&
         zone[3] == ':' && AllDigits(zone.substr(4, 2));
}

std::string Join(const std::string& where, const std::string& name) {
  return where.empty() ? name : where + "." + name;
}

}  // namespace

Error KindError(const std::string& where, const RawJson& value, const char* expected) {
  return Error("member \"" + where + "\" holds " + RawJson::KindName(value.kind()) + " " +
                   (value.kind() == RawJson::Kind::kNumber ? value.text() + " " : "") + "where " +
                   expected + " is expected",
               "JsonTypeError");
}

RecordDecoder& RecordDecoder::Text(const char* name, std::string& out) {
  return Field(name, [&out](const RawJson& v, const std::string& where) -> Status {
    if (v.kind() != RawJson::Kind::kString) return KindError(where, v, "a string");
    out = v.text();
    return Ok();
  });
}

RecordDecoder& RecordDecoder::Bool(const char* name, bool& out) {
  return Field(name, [&out](const RawJson& v, const std::string& where) -> Status {
    if (v.kind() != RawJson::Kind::kBool) return KindError(where, v, "a boolean");
    out = v.as_bool();
    return Ok();
  });
}

RecordDecoder& RecordDecoder::Int(const char* name, std::int64_t& out) {
  return Field(name, [&out](const RawJson& v, const std::string& where) -> Status {
    if (v.kind() != RawJson::Kind::kNumber) return KindError(where, v, "an integer");
    const std::string& t = v.text();
    std::int64_t n = 0;
    // from_chars stops at a dot or exponent and fails beyond the int64 range, and the end check
    // then refuses "1.0" or "1e3" even though they equal integers.
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
    if (ec != std::errc() || end != t.data() + t.size()) return KindError(where, v, "an integer");
    out = n;
    return Ok();
  });
}

RecordDecoder& RecordDecoder::Time(const char* name, std::string& out) {
  return Field(name, [&out](const RawJson& v, const std::string& where) -> Status {
    if (v.kind() != RawJson::Kind::kString || !IsRfc3339(v.text()))
      return KindError(where, v, "an RFC 3339 time");
    out = v.text();
    return Ok();
  });
}

RecordDecoder& RecordDecoder::Field(const char* name, FieldReader reader) {
  fields_.push_back({name, std::move(reader)});
  return *this;
}

Status RecordDecoder::Decode(const RawJson& object, const std::string& where) const {
  // Null decodes to nothing and leaves every output as it was.
  if (object.is_null()) return Ok();
  if (object.kind() != RawJson::Kind::kObject)
    return KindError(where.empty() ? "(top level)" : where, object, "an object");
  for (const auto& [name, value] : object.members()) {
    const Entry* match = nullptr;
    for (const auto& f : fields_) {
      if (f.name == name) {
        match = &f;
        break;
      }
    }
    // Exact names come first, so fields "id" and "ID" each receive their own member.
    if (!match) {
      for (const auto& f : fields_) {
        if (EqualFold(f.name, name)) {
          match = &f;
          break;
        }
      }
    }
    // Unknown members are skipped, and a null member leaves its output untouched instead of
    // failing.
    if (!match || value.is_null()) continue;
    // Decoding stops at the first failing member, and outputs already set keep their new values.
    if (auto err = match->reader(value, Join(where, name))) return err;
  }
  return Ok();
}

}  // namespace sdk::configuration
