/*
 * Formats tagging answers: an "errors" list with a fresh trace id for failures, or the tag names
 * of the CRN in "attached_to". A fixture error set on the instance replaces the list, and unknown
 * CRNs get an empty list rather than an error.
 */
#include "tools/emulator/tagging_service.h"

namespace emulator {

Answer TaggingError(int status, const std::string& code, const std::string& message) {
  Json body = {{"errors", Json::array({{{"code", code}, {"message", message}}})},
               {"trace", NewUuid()},
               {"status_code", status}};
  return JsonAnswer(status, body);
}

Answer HandleTags(PlatformState& state, const Call& call) {
  std::string crn = call.Param("attached_to");
  if (crn.empty()) {
    return TaggingError(400, "missing_parameter", "The attached_to parameter is required.");
  }
  Json items = Json::array();
  // Deleted instances keep their tags until they are reclaimed; unknown
  // resources simply have none.
  if (InstanceRecord* i = state.FindInstanceByCrn(crn)) {
    // The fixture's error is answered with its own status under the code "tagging_error".
    if (!i->tags_error.empty()) return TaggingError(i->tags_status, "tagging_error", i->tags_error);
    for (const std::string& t : i->tags) items.push_back({{"name", t}});
  }
  // Every tag goes into one page: offset and limit are fixed, whatever the count.
  Json body = {{"total_count", items.size()}, {"offset", 0}, {"limit", 100}, {"items", items}};
  return JsonAnswer(200, body);
}

}  // namespace emulator
