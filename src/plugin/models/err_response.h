// The error answer of the service backend and of the resource controller.
#pragma once

#include <string>

#include "sdk/base/json.h"
#include "sdk/base/result.h"

namespace krest::models {

struct ErrDetails {
  std::string Description;  // "description"
};

struct ErrResponse {
  std::string Message;    // "message": what the user sees
  std::string ErrorCode;  // "error_code"
  ErrDetails Details;     // "details"
};

sdk::Status FromJson(const sdk::json::Json& value, ErrDetails& out);
sdk::Status FromJson(const sdk::json::Json& value, ErrResponse& out);
sdk::json::Json ToJson(const ErrDetails& record);
sdk::json::Json ToJson(const ErrResponse& record);

}  // namespace krest::models
