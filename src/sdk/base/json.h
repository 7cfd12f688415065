// JSON rules shared by every record: members are written in field order, map
// keys sorted, "<", ">" and "&" escaped as \u003c \u003e \u0026, compact or
// indented by two spaces. Decoding ignores unknown members, leaves missing ones
// empty, and accepts only integers where a record says int.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "sdk/base/json_fwd.h"
#include "sdk/base/result.h"

namespace sdk::json {

// indent < 0: compact; otherwise that many spaces per level, one member per line.
// Strings are written the one way every JSON text we write has them: "<", ">",
// "&", U+2028 and U+2029 as \u escapes, each invalid UTF-8 byte as \ufffd.
std::string Encode(const Json& value, int indent = -1);

// `text` as a JSON string, written as Encode writes strings.
std::string Quote(std::string_view text);

// Escapes "<", ">", "&", U+2028 and U+2029 of encoded JSON text; they can
// only stand inside strings there.
std::string EscapeHtml(std::string_view encoded);

// Parses one JSON document; trailing non-blank content is an error. Both
// parsers refuse numbers beyond a double and values nested more than 512 deep.
Result<Json> Parse(std::string_view text);
// Parses the first JSON value of the text and ignores what follows it.
Result<Json> ParseFirst(std::string_view text);

// Member readers for record decoding. A missing member or null leaves `out`
// unchanged and is no error; a member of the wrong kind is an error.
Status ReadText(const Json& object, const char* key, std::string& out);
Status ReadInt(const Json& object, const char* key, std::int64_t& out);
Status ReadBool(const Json& object, const char* key, bool& out);
Status ReadTextList(const Json& object, const char* key, std::vector<std::string>& out);
// Requires `value` to be an object (or null) before its members are read;
// `what` names the value in the error ("the answer").
Status ExpectObject(const Json& value, std::string_view what);

// Decoding errors speak one language, and never quote the bytes they read
// (an answer may hold secrets): 'member "memory" holds a string where a
// 64-bit integer is expected', 'not valid JSON (error at byte 12)'.
std::string KindName(const Json& value);  // "a string", "an array", "null", ...
Error MemberKindError(std::string_view member, const Json& value, std::string_view expected);
Error SyntaxErrorAt(std::size_t byte, std::string_view text);

}  // namespace sdk::json
