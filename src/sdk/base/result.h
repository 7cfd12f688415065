// Errors are values: an operation that can fail returns a Result<T> (value or
// Error) or a Status (an Error or nothing). Nothing is thrown across components.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace sdk {

class Error {
 public:
  Error() : Error(std::string()) {}
  explicit Error(std::string message, std::string kind = {}, int code = 0)
      : message_(std::move(message)), kind_(std::move(kind)), code_(code) {}

  const std::string& message() const { return message_; }
  // A short tag that lets callers tell error kinds apart ("ErrorResponse", ...).
  const std::string& kind() const { return kind_; }
  bool Is(std::string_view kind) const { return kind_ == kind; }
  // A number that goes with the kind, such as an HTTP status code.
  int code() const { return code_; }
  // Extra text that goes with the kind, such as a response body.
  const std::string& detail() const { return detail_; }
  Error& WithDetail(std::string detail) {
    detail_ = std::move(detail);
    return *this;
  }

 private:
  std::string message_;
  std::string kind_;
  int code_ = 0;
  std::string detail_;
};

// An error or nothing.
using Status = std::optional<Error>;
inline Status Ok() { return std::nullopt; }

template <class T>
class Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  const Error& error() const { return std::get<1>(v_); }
  Status status() const { return ok() ? Status() : Status(error()); }
  T value_or(T fallback) const { return ok() ? std::get<0>(v_) : std::move(fallback); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }

 private:
  std::variant<T, Error> v_;
};

}  // namespace sdk
