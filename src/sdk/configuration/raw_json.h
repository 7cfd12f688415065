// A JSON value kept as it was read, so that a file another program owns can be
// written back without changing what we did not touch: numbers keep their exact
// text (a 30-digit integer or 1e400 survives unchanged), strings their content.
// Written with two spaces per level, object members sorted by name. Parsing is
// the JSON library's; invalid UTF-8 in a string is kept as read (and written
// back byte for byte) and a lone surrogate escape reads as U+FFFD.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sdk/base/result.h"

namespace sdk::configuration {

// Whether two member names differ at most in ASCII case: a record field reads
// every member whose name matches it this way.
bool EqualFold(std::string_view a, std::string_view b);

class RawJson {
 public:
  enum class Kind { kNull, kBool, kNumber, kString, kArray, kObject };
  using Member = std::pair<std::string, RawJson>;

  RawJson() = default;  // null
  static RawJson Bool(bool b);
  // `text` must be a JSON number; it is written back unchanged.
  static RawJson Number(std::string text);
  static RawJson String(std::string text);
  static RawJson Array(std::vector<RawJson> items = {});
  static RawJson Object(std::vector<Member> members = {});

  // Parses one JSON document; anything but blanks after it is an error.
  static Result<RawJson> Parse(std::string_view text);

  Kind kind() const { return kind_; }
  bool is_null() const { return kind_ == Kind::kNull; }
  bool as_bool() const { return bool_; }
  // The number's text or the string's content.
  const std::string& text() const { return text_; }
  const std::vector<RawJson>& items() const { return items_; }
  // Object members in the order read; a name may repeat, the last one counts.
  const std::vector<Member>& members() const { return members_; }

  // The last member named exactly `name`, or null when there is none.
  const RawJson* Find(std::string_view name) const;
  // Replaces every member named `name` (the value becomes an object if it
  // was not one).
  void Set(std::string name, RawJson value);
  // Set for a member that a record field reads: the members whose names
  // differ from `name` only in ASCII case go too, since the field reads them
  // as well and one written after the new value would win over it.
  void SetField(std::string name, RawJson value);

  // Two spaces per level; members sorted by name in byte order; strings
  // written as every JSON text we write has them (sdk::json::Quote), except
  // that bytes which are not UTF-8 are written back as read.
  std::string Write() const;

  // A short name of the kind for messages ("string", "number", ...).
  static const char* KindName(Kind kind);

 private:
  void WriteTo(std::string& out, int depth) const;

  Kind kind_ = Kind::kNull;
  bool bool_ = false;
  std::string text_;
  std::vector<RawJson> items_;
  std::vector<Member> members_;
};

}  // namespace sdk::configuration
