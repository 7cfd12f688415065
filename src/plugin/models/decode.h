// Shared pieces of record decoding and encoding: members that hold records or
// lists of records, the first error of a run of member reads, and maps whose
// keys are written in ascending byte order.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "sdk/base/json.h"
#include "sdk/base/result.h"

namespace krest::models {

using sdk::json::Json;

// Every read is made (as a decoder that carries on after a bad member does);
// the first error is returned.
sdk::Status FirstError(std::initializer_list<sdk::Status> statuses);

// A member holding any object, kept as it is: missing or null leaves `out`
// unchanged.
sdk::Status ReadObject(const Json& object, const char* key, std::optional<Json>& out);

// A member holding a record: missing or null leaves `out` unchanged.
template <class T>
sdk::Status ReadRecord(const Json& object, const char* key, T& out) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return sdk::Ok();
  if (!it->is_object()) return sdk::json::MemberKindError(key, *it, "an object");
  return FromJson(*it, out);
}

// A member holding a list of records.
template <class T>
sdk::Status ReadRecordList(const Json& object, const char* key, std::vector<T>& out) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return sdk::Ok();
  if (!it->is_array()) return sdk::json::MemberKindError(key, *it, "an array of objects");
  std::vector<T> list;
  for (const Json& element : *it) {
    if (!element.is_null() && !element.is_object())
      return sdk::json::MemberKindError(key, element, "an array of objects");
    T record{};
    if (auto error = FromJson(element, record)) return error;
    list.push_back(std::move(record));
  }
  out = std::move(list);
  return sdk::Ok();
}

template <class T>
Json ToJsonList(const std::vector<T>& list) {
  Json out = Json::array();
  for (const T& record : list) out.push_back(ToJson(record));
  return out;
}

// A copy of the value whose objects, at every level, list their members in
// ascending byte order of the keys.
Json SortKeys(const Json& value);

}  // namespace krest::models
