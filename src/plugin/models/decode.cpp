/*
 * Holds the helpers that the record decoders and encoders share: collapsing a run of member reads
 * to its first error, copying an object member untouched, and rebuilding a JSON value with its
 * object keys sorted at every level.
 */
#include "plugin/models/decode.h"

#include <algorithm>
#include <utility>

namespace krest::models {

sdk::Status FirstError(std::initializer_list<sdk::Status> statuses) {
  for (const sdk::Status& status : statuses) {
    // A Status is true when it holds an error, so the earliest error in list order wins.
    if (status) return status;
  }
  return sdk::Ok();
}

sdk::Status ReadObject(const Json& object, const char* key, std::optional<Json>& out) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return sdk::Ok();
  if (!it->is_object()) return sdk::json::MemberKindError(key, *it, "an object");
  out = *it;
  return sdk::Ok();
}

Json SortKeys(const Json& value) {
  if (value.is_array()) {
    Json out = Json::array();
    for (const Json& element : value) out.push_back(SortKeys(element));
    return out;
  }
  if (!value.is_object()) return value;
  // The pointers point into value, which is const and outlives both the sort and the rebuild
  // below.
  std::vector<std::pair<std::string, const Json*>> members;
  for (auto it = value.begin(); it != value.end(); ++it) members.emplace_back(it.key(), &*it);
  // std::string compares as unsigned bytes through char_traits<char>::compare.
  std::sort(members.begin(), members.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  Json out = Json::object();
  for (const auto& [key, member] : members) out[key] = SortKeys(*member);
  return out;
}

}  // namespace krest::models
