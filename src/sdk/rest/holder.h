// Result holders of Client::Do. A holder receives the body of a response: the
// success holder that of a 2xx response, the error holder that of any other.
// JsonHolder decodes the first JSON value of the body into a record through the
// record's FromJson (found by argument-dependent lookup); StreamHolder copies
// the raw body.
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>

#include "sdk/base/json.h"
#include "sdk/base/result.h"
#include "sdk/rest/errors.h"

namespace sdk::rest {

class Holder {
 public:
  virtual ~Holder() = default;
  virtual Status Decode(std::string_view body) = 0;
};

// Parses the first JSON value of the body (what follows it is ignored) and
// hands it to `Status FromJson(const sdk::json::Json&, T&)`. A blank body is
// ErrEmptyResponseBody. T = sdk::json::Json takes the value itself.
template <class T>
class JsonHolder : public Holder {
 public:
  explicit JsonHolder(T& target) : target_(target) {}
  Status Decode(std::string_view body) override {
    if (body.find_first_not_of(" \t\r\n") == std::string_view::npos) return ErrEmptyResponseBody();
    auto parsed = sdk::json::ParseFirst(body);
    if (!parsed.ok()) return Error("the answer is " + parsed.error().message(), "JsonSyntaxError");
    if constexpr (std::is_same_v<T, sdk::json::Json>) {
      target_ = std::move(parsed.value());
      return Ok();
    } else {
      return FromJson(parsed.value(), target_);
    }
  }

 private:
  T& target_;
};

// Copies the body unchanged into a stream or a string.
class StreamHolder : public Holder {
 public:
  explicit StreamHolder(std::ostream& out) : out_(&out) {}
  explicit StreamHolder(std::string& out) : text_(&out) {}
  Status Decode(std::string_view body) override;

 private:
  std::ostream* out_ = nullptr;
  std::string* text_ = nullptr;
};

}  // namespace sdk::rest
