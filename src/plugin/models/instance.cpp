/*
 * Decodes and encodes instance records and one page of the instance listing. A page holds a row
 * count, the next page's URL and a list of instances, each with a nested last operation. Decoding
 * reads every member and returns the first error; encoding writes all fields back under the same
 * keys.
 */
#include "plugin/models/instance.h"

#include "plugin/models/decode.h"

namespace krest::models {

using sdk::json::ReadInt;
using sdk::json::ReadText;

sdk::Status FromJson(const Json& v, LastOperation& out) {
  if (auto e = sdk::json::ExpectObject(v, "the answer")) return e;
  return FirstError({ReadText(v, "type", out.Type), ReadText(v, "state", out.State),
                     ReadText(v, "description", out.Description)});
}

sdk::Status FromJson(const Json& v, Instance& out) {
  if (auto e = sdk::json::ExpectObject(v, "the answer")) return e;
  // Some JSON keys differ from the field names: region_id fills Region and resource_plan_id fills
  // PlanID.
  return FirstError({ReadText(v, "crn", out.Crn), ReadText(v, "name", out.Name),
                     ReadText(v, "region_id", out.Region), ReadText(v, "state", out.State),
                     ReadText(v, "resource_plan_id", out.PlanID),
                     ReadRecord(v, "last_operation", out.Operation)});
}

sdk::Status FromJson(const Json& v, Instances& out) {
  if (auto e = sdk::json::ExpectObject(v, "the answer")) return e;
  // ReadRecordList replaces Resources only after every element has decoded, so a bad element
  // leaves the earlier list in place.
  return FirstError({ReadInt(v, "rows_count", out.Rows), ReadText(v, "next_url", out.NextURL),
                     ReadRecordList(v, "resources", out.Resources)});
}

Json ToJson(const LastOperation& r) {
  Json j = Json::object();
  j["type"] = r.Type;
  j["state"] = r.State;
  j["description"] = r.Description;
  return j;
}

Json ToJson(const Instance& r) {
  Json j = Json::object();
  j["crn"] = r.Crn;
  j["name"] = r.Name;
  j["region_id"] = r.Region;
  j["state"] = r.State;
  j["resource_plan_id"] = r.PlanID;
  j["last_operation"] = ToJson(r.Operation);
  return j;
}

Json ToJson(const Instances& r) {
  Json j = Json::object();
  j["rows_count"] = r.Rows;
  j["next_url"] = r.NextURL;
  j["resources"] = ToJsonList(r.Resources);
  return j;
}

}  // namespace krest::models
