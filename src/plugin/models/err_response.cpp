/*
 * Decodes and encodes the error answer: message and error_code as text, plus a nested details
 * record that holds a description.
 */
#include "plugin/models/err_response.h"

#include "plugin/models/decode.h"

namespace krest::models {

sdk::Status FromJson(const Json& v, ErrDetails& out) {
  if (auto e = sdk::json::ExpectObject(v, "the answer")) return e;
  return sdk::json::ReadText(v, "description", out.Description);
}

sdk::Status FromJson(const Json& v, ErrResponse& out) {
  if (auto e = sdk::json::ExpectObject(v, "the answer")) return e;
  // A missing or null details member leaves Details empty; in every case all three reads run and
  // the first error is returned.
  return FirstError({sdk::json::ReadText(v, "message", out.Message),
                     sdk::json::ReadText(v, "error_code", out.ErrorCode),
                     ReadRecord(v, "details", out.Details)});
}

Json ToJson(const ErrDetails& r) { return Json{{"description", r.Description}}; }

Json ToJson(const ErrResponse& r) {
  Json j = Json::object();
  j["message"] = r.Message;
  j["error_code"] = r.ErrorCode;
  j["details"] = ToJson(r.Details);
  return j;
}

}  // namespace krest::models
