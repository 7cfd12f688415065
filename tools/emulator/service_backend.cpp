/*
 * Serves the dashboard record for the instance whose CRN is in the "name" parameter. The answer is
 * a fixture-set error, a 404 placeholder while no details exist, or the stored details object
 * unchanged.
 */
#include "tools/emulator/service_backend.h"

namespace emulator {

Answer BackendError(int status, const std::string& message, const std::string& code) {
  Json body = Json::object();
  if (!message.empty()) body["message"] = message;
  body["error_code"] = code;
  return JsonAnswer(status, body);
}

Answer HandleDashboard(PlatformState& state, const Call& call) {
  std::string crn = call.Param("name");
  if (crn.empty()) return BackendError(400, "The name parameter is required", "BadRequest");
  InstanceRecord* i = state.FindInstanceByCrn(crn);
  // Removed instances answer exactly like unknown ones.
  if (i == nullptr || i->removed) return BackendError(404, "InstanceNotFound", "NotFound");
  if (!i->details_message.empty()) {
    // The fixture message serves as both message and error_code, with the fixture's own status.
    return BackendError(i->details_status, i->details_message, i->details_message);
  }
  if (!i->details.is_object()) {
    // Known instance, nothing to show yet: a failing status without a message.
    Json body = {{"error_code", "DetailsNotAvailable"},
                 {"details", {{"description", "The server details are not available yet."}}}};
    return JsonAnswer(404, body);
  }
  return JsonAnswer(200, i->details);
}

}  // namespace emulator
