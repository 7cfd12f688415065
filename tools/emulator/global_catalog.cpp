/*
 * Builds the global catalog's answer for the single emulated service entry. HandleCatalogEntry
 * checks the requested ID and the depth parameter, then renders the entry from PlatformState, and
 * PlanJson adds one child per plan when depth is at least 1. Every error uses CatalogError's
 * message-and-status body.
 */
#include "tools/emulator/global_catalog.h"

#include <charconv>

namespace emulator {

namespace {

// The plan's parent_id and description both come from the state's catalog entry, so each child
// points back to the entry that lists it.
Json PlanJson(const PlatformState& state, const Plan& plan) {
  Json j;
  j["id"] = plan.id;
  j["name"] = plan.name;
  j["kind"] = "plan";
  j["active"] = true;
  j["parent_id"] = state.catalog_id;
  // geo_tags is emitted only when the plan's optional holds a value; a fixture plan with
  // "geo_tags": null gets an empty list here, not an absent member.
  if (plan.geo_tags) j["geo_tags"] = *plan.geo_tags;
  j["overview_ui"] = {
      {"en",
       {{"display_name", plan.display_name},
        {"description", plan.display_name + " plan of " + state.catalog_display_name}}}};
  j["url"] = "/api/v1/" + plan.id;
  return j;
}

}  // namespace

Answer CatalogError(int status, const std::string& message) {
  return JsonAnswer(status, Json{{"message", message}, {"status_code", status}});
}

Answer HandleCatalogEntry(PlatformState& state, const Call& call, const std::string& id) {
  if (id != state.catalog_id) return CatalogError(404, "Catalog entry " + id + " not found");
  int depth = 0;
  if (call.HasParam("depth")) {
    std::string text = call.Param("depth");
    // from_chars must consume the whole text: "1x" stops early and "-1" parses but is negative, so
    // both get 400, and an empty value fails to parse.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), depth);
    if (ec != std::errc() || end != text.data() + text.size() || depth < 0)
      return CatalogError(400, "The depth parameter must be a non-negative integer");
  }
  Json entry;
  entry["id"] = state.catalog_id;
  entry["name"] = state.catalog_name;
  entry["kind"] = "service";
  entry["active"] = true;
  entry["overview_ui"] = {{"en", {{"display_name", state.catalog_display_name}}}};
  entry["url"] = "/api/v1/" + state.catalog_id;
  // With depth 0, the default when the parameter is absent, the "children" member is left out
  // entirely rather than sent as an empty list.
  if (depth >= 1) {
    Json children = Json::array();
    for (const Plan& p : state.plans) children.push_back(PlanJson(state, p));
    entry["children"] = children;
  }
  return JsonAnswer(200, entry);
}

}  // namespace emulator
