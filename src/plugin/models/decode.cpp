#include "plugin/models/decode.h"

#include <algorithm>
#include <utility>

namespace krest::models {

sdk::Status FirstError(std::initializer_list<sdk::Status> statuses) {
  for (const sdk::Status& status : statuses) {
    if (status) return status;
  }
  return sdk::Ok();
}

sdk::Error FieldTypeError(const Json& value, const char* key, const char* expected) {
  return sdk::json::MemberKindError(key, value, expected);
}

Json SortKeys(const Json& value) {
  if (value.is_array()) {
    Json out = Json::array();
    for (const Json& element : value) out.push_back(SortKeys(element));
    return out;
  }
  if (!value.is_object()) return value;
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
