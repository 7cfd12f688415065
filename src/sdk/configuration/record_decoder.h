// Reads a JSON object into a record's fields the way the host CLI reads its
// own files: a member matches a field by its exact name or, failing that,
// regardless of ASCII case; unknown members are ignored; null and missing
// members leave the field as it is; a member of another kind is an error.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sdk/base/result.h"
#include "sdk/configuration/raw_json.h"

namespace sdk::configuration {

class RecordDecoder {
 public:
  using FieldReader = std::function<Status(const RawJson& value, const std::string& where)>;

  RecordDecoder& Text(const char* name, std::string& out);
  RecordDecoder& Bool(const char* name, bool& out);
  RecordDecoder& Int(const char* name, std::int64_t& out);
  // A point in time in RFC 3339 form, kept as its text.
  RecordDecoder& Time(const char* name, std::string& out);
  RecordDecoder& Field(const char* name, FieldReader reader);

  // `where` names the record in messages ("" at the top level).
  Status Decode(const RawJson& object, const std::string& where = "") const;

 private:
  struct Entry {
    std::string name;
    FieldReader reader;
  };
  std::vector<Entry> fields_;
};

// "Member X holds a number, expected text" for a value of the wrong kind.
Error KindError(const std::string& where, const RawJson& value, const char* expected);

}  // namespace sdk::configuration
