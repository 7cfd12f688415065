/*
 * Decodes and encodes the list of resource groups: a response holds groups, each with an ID, a
 * name and the default flag.
 */
#include "plugin/models/resource_groups.h"

#include "plugin/models/decode.h"

namespace krest::models {

sdk::Status FromJson(const Json& v, ResourceGroupInstance& out) {
  if (auto e = sdk::json::ExpectObject(v, "the answer")) return e;
  // All three reads run and the first error in this order is returned, so an error on id hides one
  // on default.
  return FirstError({sdk::json::ReadText(v, "id", out.ID), sdk::json::ReadText(v, "name", out.Name),
                     sdk::json::ReadBool(v, "default", out.Default)});
}

sdk::Status FromJson(const Json& v, ResourceGroupsResponse& out) {
  if (auto e = sdk::json::ExpectObject(v, "the answer")) return e;
  return ReadRecordList(v, "resources", out.ResourceGroups);
}

Json ToJson(const ResourceGroupInstance& r) {
  Json j = Json::object();
  j["id"] = r.ID;
  j["name"] = r.Name;
  j["default"] = r.Default;
  return j;
}

Json ToJson(const ResourceGroupsResponse& r) {
  return Json{{"resources", ToJsonList(r.ResourceGroups)}};
}

}  // namespace krest::models
