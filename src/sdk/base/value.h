// A dynamically typed value, as handed to the printf-style formatter, the
// {{.name}} templates and the trace. Its default textual form is: text
// unchanged, numbers in decimal, lists in square brackets with single blanks,
// maps as map[k:v ...] sorted by key, records in braces, nothing as <nil>.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "sdk/base/result.h"

namespace sdk {

class Value {
 public:
  enum class Kind { kNil, kBool, kInt, kUint, kFloat, kString, kList, kMap, kRecord, kError };
  using List = std::vector<Value>;
  // Map entries are kept sorted by key.
  using Map = std::map<std::string, Value>;

  Value() = default;  // nil
  Value(std::nullptr_t) {}
  Value(bool b) : kind_(Kind::kBool), b_(b) {}
  template <class I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool> &&
                                          !std::is_same_v<I, char>,
                                      int> = 0>
  Value(I i) {
    if constexpr (std::is_signed_v<I>) {
      kind_ = Kind::kInt;
      i_ = static_cast<std::int64_t>(i);
    } else {
      kind_ = Kind::kUint;
      u_ = static_cast<std::uint64_t>(i);
    }
  }
  Value(double d) : kind_(Kind::kFloat), d_(d) {}
  Value(float d) : kind_(Kind::kFloat), d_(d) {}
  Value(const char* s) : kind_(Kind::kString), s_(s ? s : "") {}
  Value(std::string s) : kind_(Kind::kString), s_(std::move(s)) {}
  Value(std::string_view s) : kind_(Kind::kString), s_(s) {}
  Value(const Error& e) : kind_(Kind::kError), s_(e.message()) {}
  Value(List l) : kind_(Kind::kList), list_(std::make_shared<List>(std::move(l))) {}
  Value(Map m) : kind_(Kind::kMap), map_(std::make_shared<Map>(std::move(m))) {}
  template <class T>
  Value(const std::vector<T>& v) : kind_(Kind::kList), list_(std::make_shared<List>()) {
    for (const auto& x : v) list_->emplace_back(x);
  }
  template <class T>
  Value(const std::map<std::string, T>& m) : kind_(Kind::kMap), map_(std::make_shared<Map>()) {
    for (const auto& [k, v] : m) map_->emplace(k, Value(v));
  }

  // A record (struct) shown as {field1 field2 ...}; type_name is what %T shows.
  static Value Record(std::string type_name, List fields);
  // Overrides the type name that %T shows (for example "*errors.errorString").
  Value& Named(std::string type_name) {
    type_name_ = std::move(type_name);
    return *this;
  }

  Kind kind() const { return kind_; }
  bool is_nil() const { return kind_ == Kind::kNil; }
  bool as_bool() const { return b_; }
  std::int64_t as_int() const { return i_; }
  std::uint64_t as_uint() const { return u_; }
  double as_float() const { return d_; }
  const std::string& as_string() const { return s_; }
  const List& as_list() const;
  const Map& as_map() const;

  // The default textual form (%v).
  std::string ToString() const;
  // The name of the value's type (%T).
  std::string TypeName() const;

 private:
  Kind kind_ = Kind::kNil;
  bool b_ = false;
  std::int64_t i_ = 0;
  std::uint64_t u_ = 0;
  double d_ = 0;
  std::string s_;
  std::shared_ptr<List> list_;
  std::shared_ptr<Map> map_;
  std::string type_name_;
};

// Shortest decimal form of a double in the default textual form (%v): fixed
// notation for exponents from -4 to 5, otherwise d.ddde+XX.
std::string FormatFloatShortest(double d);

}  // namespace sdk
