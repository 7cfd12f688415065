/*
 * Decodes and encodes the tagging service's answers: a tag list under items, with each tag's name,
 * and an error list under errors, with each message.
 */
#include "plugin/models/tags.h"

#include "plugin/models/decode.h"

namespace krest::models {

sdk::Status FromJson(const Json& v, TagItem& out) {
  if (auto e = sdk::json::ExpectObject(v, "the answer")) return e;
  return sdk::json::ReadText(v, "name", out.TagName);
}

sdk::Status FromJson(const Json& v, TagsResponse& out) {
  if (auto e = sdk::json::ExpectObject(v, "the answer")) return e;
  // An element of items that is not an object fails the whole decode, and Tags keeps its earlier
  // contents.
  return ReadRecordList(v, "items", out.Tags);
}

sdk::Status FromJson(const Json& v, ErrorResponse& out) {
  if (auto e = sdk::json::ExpectObject(v, "the answer")) return e;
  return sdk::json::ReadText(v, "message", out.Message);
}

sdk::Status FromJson(const Json& v, ErrorsResponse& out) {
  if (auto e = sdk::json::ExpectObject(v, "the answer")) return e;
  return ReadRecordList(v, "errors", out.Errors);
}

// Encoding mirrors decoding key for key, so a decoded answer is written back under the same member
// names.
Json ToJson(const TagItem& r) { return Json{{"name", r.TagName}}; }
Json ToJson(const TagsResponse& r) { return Json{{"items", ToJsonList(r.Tags)}}; }
Json ToJson(const ErrorResponse& r) { return Json{{"message", r.Message}}; }
Json ToJson(const ErrorsResponse& r) { return Json{{"errors", ToJsonList(r.Errors)}}; }

}  // namespace krest::models
