#include "sdk/base/json.h"

#include "sdk/base/utf8.h"

namespace sdk::json {

namespace {

std::string KindName(const Json& v) {
  switch (v.type()) {
    case Json::value_t::string:
      return "string";
    case Json::value_t::boolean:
      return "bool";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return "number " + v.dump();
    case Json::value_t::array:
      return "array";
    case Json::value_t::object:
      return "object";
    default:
      return "null";
  }
}

Error TypeError(const Json& v, const char* key, const char* type) {
  return Error("json: cannot unmarshal " + KindName(v) + " into field " + key + " of type " + type,
               "JsonTypeError");
}

}  // namespace

namespace {

// The one escaping policy of every JSON text we write, on top of the
// library's: "<", ">", "&", U+2028 and U+2029 as \u escapes, and an invalid
// UTF-8 byte as \ufffd. `marks` says, for each U+FFFD of the text in order,
// whether it stands for an invalid byte (nullptr: none does).
std::string Escape(std::string_view raw, const std::vector<bool>* marks) {
  std::string out;
  out.reserve(raw.size());
  size_t replacement = 0;
  for (size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (c == '<') {
      out += "\\u003c";
    } else if (c == '>') {
      out += "\\u003e";
    } else if (c == '&') {
      out += "\\u0026";
    } else if (c == '\xE2' && i + 2 < raw.size() && raw[i + 1] == '\x80' &&
               (raw[i + 2] == '\xA8' || raw[i + 2] == '\xA9')) {
      out += raw[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else if (marks && c == '\xEF' && raw.substr(i, 3) == "\xEF\xBF\xBD") {
      bool invalid = replacement < marks->size() && (*marks)[replacement];
      ++replacement;
      out += invalid ? std::string_view("\\ufffd") : raw.substr(i, 3);
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// `text` with every invalid byte replaced by U+FFFD; `marks` gets, for each
// U+FFFD of the result, whether it is such a replacement.
std::string ReplaceInvalidBytes(std::string_view text, std::vector<bool>& marks) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t n = ValidUtf8Length(text, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      marks.push_back(true);
      ++i;
      continue;
    }
    if (text.substr(i, n) == "\xEF\xBF\xBD") marks.push_back(false);
    out.append(text.substr(i, n));
    i += n;
  }
  return out;
}

// A copy of `value` whose texts are valid UTF-8, walked in the order the
// library writes them: a member's name before its value.
Json ReplaceInvalid(const Json& value, std::vector<bool>& marks) {
  if (value.is_string()) return ReplaceInvalidBytes(value.get_ref<const std::string&>(), marks);
  if (value.is_array()) {
    Json out = Json::array();
    for (const auto& item : value) out.push_back(ReplaceInvalid(item, marks));
    return out;
  }
  if (value.is_object()) {
    Json out = Json::object();
    for (const auto& [name, item] : value.items()) {
      std::string key = ReplaceInvalidBytes(name, marks);
      out[key] = ReplaceInvalid(item, marks);
    }
    return out;
  }
  return value;
}

}  // namespace

std::string EscapeHtml(std::string_view raw) { return Escape(raw, nullptr); }

std::string Encode(const Json& value, int indent) {
  // "<", ">" and "&" can only occur inside strings in the encoded text, so a
  // plain replacement escapes exactly the string contents.
  try {
    return Escape(value.dump(indent, ' ', false, Json::error_handler_t::strict), nullptr);
  } catch (const Json::type_error&) {
    // Some text is not valid UTF-8 (the only failure of writing).
  }
  std::vector<bool> marks;
  Json valid = ReplaceInvalid(value, marks);
  return Escape(valid.dump(indent, ' ', false, Json::error_handler_t::replace), &marks);
}

std::string Quote(std::string_view text) { return Encode(Json(std::string(text))); }

Result<Json> Parse(std::string_view text) {
  Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded()) {
    try {
      Json unused = Json::parse(text);
      (void)unused;
    } catch (const Json::exception& e) {
      // A syntax error, or a number beyond a double (out_of_range).
      return Error(e.what(), "JsonSyntaxError");
    }
    return Error("invalid JSON", "JsonSyntaxError");
  }
  return j;
}

Result<Json> ParseFirst(std::string_view text) {
  try {
    // A non-strict parse stops at the end of the first value.
    Json out;
    nlohmann::detail::json_sax_dom_parser<Json> sax(out, true);
    Json::sax_parse(text, &sax, Json::input_format_t::json, false);
    return out;
  } catch (const Json::exception& e) {
    // A syntax error, or a number beyond a double (out_of_range).
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos)
      return Error("EOF", "JsonSyntaxError");
    return Error(e.what(), "JsonSyntaxError");
  }
}

Status ReadText(const Json& object, const char* key, std::string& out) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return Ok();
  if (!it->is_string()) return TypeError(*it, key, "string");
  out = it->get<std::string>();
  return Ok();
}

Status ReadInt(const Json& object, const char* key, std::int64_t& out) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return Ok();
  if (it->is_number_integer()) {
    out = it->get<std::int64_t>();
    return Ok();
  }
  if (it->is_number_unsigned()) {
    auto u = it->get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(INT64_MAX)) return TypeError(*it, key, "int64");
    out = static_cast<std::int64_t>(u);
    return Ok();
  }
  return TypeError(*it, key, "int64");
}

Status ReadBool(const Json& object, const char* key, bool& out) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return Ok();
  if (!it->is_boolean()) return TypeError(*it, key, "bool");
  out = it->get<bool>();
  return Ok();
}

Status ReadTextList(const Json& object, const char* key, std::vector<std::string>& out) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return Ok();
  if (!it->is_array()) return TypeError(*it, key, "[]string");
  std::vector<std::string> list;
  for (const auto& e : *it) {
    if (!e.is_string()) return TypeError(e, key, "string");
    list.push_back(e.get<std::string>());
  }
  out = std::move(list);
  return Ok();
}

Status ExpectObject(const Json& value, std::string_view what) {
  if (value.is_object() || value.is_null()) return Ok();
  return Error(
      "json: cannot unmarshal " + KindName(value) + " into value of type " + std::string(what),
      "JsonTypeError");
}

}  // namespace sdk::json
