#include "sdk/base/json.h"

#include <optional>

#include "sdk/base/utf8.h"

namespace sdk::json {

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

namespace {

// Values nested deeper than this are refused: copying, comparing and writing
// a value recurse once per level, and text from outside could otherwise
// exhaust the stack.
constexpr std::size_t kMaxDepth = 512;

// The library's own value builder, refusing values nested deeper than
// kMaxDepth. A syntax error or a number beyond a double ends the parse
// without an exception; where it happened is kept.
class DepthLimitedBuilder : public nlohmann::json_sax<Json> {
 public:
  explicit DepthLimitedBuilder(Json& out) : dom_(out, false) {}

  bool null() override { return dom_.null(); }
  bool boolean(bool b) override { return dom_.boolean(b); }
  bool number_integer(number_integer_t n) override { return dom_.number_integer(n); }
  bool number_unsigned(number_unsigned_t n) override { return dom_.number_unsigned(n); }
  bool number_float(number_float_t n, const string_t& s) override {
    return dom_.number_float(n, s);
  }
  bool string(string_t& s) override { return dom_.string(s); }
  bool binary(binary_t& b) override { return dom_.binary(b); }
  bool key(string_t& s) override { return dom_.key(s); }
  bool start_object(std::size_t n) override { return Open() && dom_.start_object(n); }
  bool start_array(std::size_t n) override { return Open() && dom_.start_array(n); }
  bool end_object() override {
    --depth_;
    return dom_.end_object();
  }
  bool end_array() override {
    --depth_;
    return dom_.end_array();
  }
  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception&) override {
    error_at_ = position;
    return false;
  }

  // The byte where the text stopped being JSON, if it did.
  std::optional<std::size_t> error_at() const { return error_at_; }

 private:
  bool Open() { return ++depth_ <= kMaxDepth; }

  nlohmann::detail::json_sax_dom_parser<Json> dom_;
  std::size_t depth_ = 0;
  std::optional<std::size_t> error_at_;
};

// `strict`: nothing but blanks may follow the value.
Result<Json> ParseValue(std::string_view text, bool strict) {
  Json out;
  DepthLimitedBuilder builder(out);
  if (Json::sax_parse(text, &builder, Json::input_format_t::json, strict)) return out;
  if (!builder.error_at())
    return Error("exceeded max depth of " + std::to_string(kMaxDepth) + " nested values",
                 "JsonSyntaxError");
  if (!strict && text.find_first_not_of(" \t\r\n") == std::string_view::npos)
    return Error("EOF", "JsonSyntaxError");
  return SyntaxErrorAt(*builder.error_at(), text);
}

}  // namespace

Result<Json> Parse(std::string_view text) { return ParseValue(text, true); }

// A non-strict parse stops at the end of the first value.
Result<Json> ParseFirst(std::string_view text) { return ParseValue(text, false); }

Status ReadText(const Json& object, const char* key, std::string& out) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return Ok();
  if (!it->is_string()) return MemberKindError(key, *it, "a string");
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
    if (u > static_cast<std::uint64_t>(INT64_MAX))
      return MemberKindError(key, *it, "a 64-bit integer");
    out = static_cast<std::int64_t>(u);
    return Ok();
  }
  return MemberKindError(key, *it, "a 64-bit integer");
}

Status ReadBool(const Json& object, const char* key, bool& out) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return Ok();
  if (!it->is_boolean()) return MemberKindError(key, *it, "a boolean");
  out = it->get<bool>();
  return Ok();
}

Status ReadTextList(const Json& object, const char* key, std::vector<std::string>& out) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return Ok();
  if (!it->is_array()) return MemberKindError(key, *it, "an array of strings");
  std::vector<std::string> list;
  for (const auto& e : *it) {
    if (!e.is_string()) return MemberKindError(key, e, "an array of strings");
    list.push_back(e.get<std::string>());
  }
  out = std::move(list);
  return Ok();
}

Status ExpectObject(const Json& value, std::string_view what) {
  if (value.is_object() || value.is_null()) return Ok();
  return Error(std::string(what) + " holds " + KindName(value) + " where an object is expected",
               "JsonTypeError");
}

std::string KindName(const Json& value) {
  switch (value.type()) {
    case Json::value_t::string:
      return "a string";
    case Json::value_t::boolean:
      return "a boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
      return "a number";
    case Json::value_t::array:
      return "an array";
    case Json::value_t::object:
      return "an object";
    default:
      return "null";
  }
}

Error MemberKindError(std::string_view member, const Json& value, std::string_view expected) {
  return Error("member \"" + std::string(member) + "\" holds " + KindName(value) + " where " +
                   std::string(expected) + " is expected",
               "JsonTypeError");
}

Error SyntaxErrorAt(std::size_t byte, std::string_view text) {
  if (byte > text.size())
    return Error("not valid JSON: the text ends too early", "JsonSyntaxError");
  return Error("not valid JSON (error at byte " + std::to_string(byte) + ")", "JsonSyntaxError");
}

}  // namespace sdk::json
