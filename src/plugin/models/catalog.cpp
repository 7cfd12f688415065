/*
 * Decodes and encodes the service's global catalog entry. A catalog holds a list of plans, and
 * each plan nests an overview whose English entry carries the display name. Decoding descends
 * through ReadRecordList and ReadRecord, so a missing or null nested member leaves its field at
 * its default.
 */
#include "plugin/models/catalog.h"

#include "plugin/models/decode.h"

namespace krest::models {

sdk::Status FromJson(const Json& v, PlanDisplay& out) {
  if (auto e = sdk::json::ExpectObject(v, "the answer")) return e;
  return sdk::json::ReadText(v, "display_name", out.DisplayName);
}

sdk::Status FromJson(const Json& v, PlanOverview& out) {
  if (auto e = sdk::json::ExpectObject(v, "the answer")) return e;
  return ReadRecord(v, "en", out.English);
}

sdk::Status FromJson(const Json& v, Plan& out) {
  if (auto e = sdk::json::ExpectObject(v, "the answer")) return e;
  // All four reads run, and the first failing one in this order is returned, so a bad name hides a
  // bad geo_tags.
  return FirstError({sdk::json::ReadText(v, "name", out.Name), sdk::json::ReadText(v, "id", out.ID),
                     sdk::json::ReadTextList(v, "geo_tags", out.Locations),
                     ReadRecord(v, "overview_ui", out.Overview)});
}

sdk::Status FromJson(const Json& v, KrestCatalog& out) {
  if (auto e = sdk::json::ExpectObject(v, "the answer")) return e;
  return ReadRecordList(v, "children", out.Plans);
}

Json ToJson(const PlanDisplay& r) { return Json{{"display_name", r.DisplayName}}; }
Json ToJson(const PlanOverview& r) { return Json{{"en", ToJson(r.English)}}; }

Json ToJson(const Plan& r) {
  Json j = Json::object();
  j["name"] = r.Name;
  j["id"] = r.ID;
  j["geo_tags"] = r.Locations;
  j["overview_ui"] = ToJson(r.Overview);
  return j;
}

Json ToJson(const KrestCatalog& r) { return Json{{"children", ToJsonList(r.Plans)}}; }

}  // namespace krest::models
