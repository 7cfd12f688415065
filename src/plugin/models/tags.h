// The tagging service's answers: the tags attached to a resource, or a list
// of errors.
#pragma once

#include <string>
#include <vector>

#include "sdk/base/json.h"
#include "sdk/base/result.h"

namespace krest::models {

struct TagItem {
  std::string TagName;  // "name"
};

struct TagsResponse {
  std::vector<TagItem> Tags;  // "items"
};

// One entry of the tagging service's error answer (not the REST client's error).
struct ErrorResponse {
  std::string Message;  // "message"
};

struct ErrorsResponse {
  std::vector<ErrorResponse> Errors;  // "errors"
};

sdk::Status FromJson(const sdk::json::Json& value, TagItem& out);
sdk::Status FromJson(const sdk::json::Json& value, TagsResponse& out);
sdk::Status FromJson(const sdk::json::Json& value, ErrorResponse& out);
sdk::Status FromJson(const sdk::json::Json& value, ErrorsResponse& out);
sdk::json::Json ToJson(const TagItem& record);
sdk::json::Json ToJson(const TagsResponse& record);
sdk::json::Json ToJson(const ErrorResponse& record);
sdk::json::Json ToJson(const ErrorsResponse& record);

}  // namespace krest::models
