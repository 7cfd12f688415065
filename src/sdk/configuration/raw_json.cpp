#include "sdk/configuration/raw_json.h"

#include <utf8proc.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>

#include "sdk/base/format.h"
#include "sdk/base/json.h"
#include "sdk/base/utf8.h"

namespace sdk::configuration {

namespace {

using sdk::json::Json;

// Deep enough for any real configuration, shallow enough for the stack.
constexpr size_t kMaxDepth = 512;

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The code unit of a "\uXXXX" escape whose hex digits start at t[i].
std::optional<uint32_t> Hex4(std::string_view t, size_t i) {
  if (i + 4 > t.size()) return std::nullopt;
  for (size_t k = i; k < i + 4; ++k)
    if (!IsHex(t[k])) return std::nullopt;
  uint32_t out = 0;
  std::from_chars(t.data() + i, t.data() + i + 4, out, 16);
  return out;
}

constexpr std::string_view kNumberChars = "0123456789+-.eE";

bool Digits(std::string_view s, size_t& i) {
  size_t start = i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  return i > start;
}

// -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool IsNumber(std::string_view s) {
  size_t i = 0;
  if (i < s.size() && s[i] == '-') ++i;
  if (i < s.size() && s[i] == '0') {
    ++i;
  } else if (!Digits(s, i)) {
    return false;
  }
  if (i < s.size() && s[i] == '.' && !Digits(s, ++i)) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    if (!Digits(s, i)) return false;
  }
  return i == s.size();
}

// The library refuses three things a configuration file may hold and that we
// keep: a number beyond a double (1e400, kept as written), invalid UTF-8 in a
// string (kept byte for byte) and a lone surrogate escape
// (read as U+FFFD). Before parsing they are rewritten into what the library
// accepts. Every well-formed number token becomes a 0 padded with blanks to
// its length and its text is noted in order (the library would hand integers
// over as values, and "-0" or "1.0" must be written back as they were). A
// lone surrogate becomes \ufffd; an invalid byte the pair \u0000 \u00XX,
// and a real U+0000 \u0000\u0000, so that a U+0000 in a decoded string always
// starts a two-character marker that Unmark() turns back.
struct Prepared {
  // A stretch of `text` that stands for a stretch of another length of the
  // original, so that positions in error messages name the original.
  struct Shift {
    size_t from, to, original_from, original_to;
  };
  std::string text;
  std::vector<Shift> shifts;
  std::deque<std::string> numbers;

  size_t OriginalOffset(size_t offset) const {
    const Shift* last = nullptr;
    for (const auto& s : shifts) {
      if (offset < s.from) break;
      if (offset < s.to) return s.original_from;
      last = &s;
    }
    return last ? offset - last->to + last->original_to : offset;
  }
};

Prepared Prepare(std::string_view t) {
  Prepared p;
  p.text.reserve(t.size());
  auto replace = [&p](size_t original_from, size_t original_to, std::string_view with) {
    size_t from = p.text.size();
    p.text.append(with);
    p.shifts.push_back({from, p.text.size(), original_from, original_to});
  };
  bool in_string = false;
  size_t i = 0;
  while (i < t.size()) {
    const char c = t[i];
    if (!in_string) {
      if (c == '-' || (c >= '0' && c <= '9')) {
        size_t j = i;
        while (j < t.size() && kNumberChars.find(t[j]) != std::string_view::npos) ++j;
        std::string_view token = t.substr(i, j - i);
        if (IsNumber(token)) {
          p.numbers.emplace_back(token);
          p.text += '0';
          p.text.append(token.size() - 1, ' ');
        } else {
          p.text.append(token);  // for the parser to refuse
        }
        i = j;
        continue;
      }
      if (c == '"') in_string = true;
      p.text += c;
      ++i;
      continue;
    }
    if (c == '"') {
      in_string = false;
    } else if (c == '\\' && i + 1 < t.size() && t[i + 1] == 'u') {
      if (auto cp = Hex4(t, i + 2)) {
        if (*cp >= 0xD800 && *cp < 0xDC00) {
          // A high surrogate counts only with a low one right after it.
          std::optional<uint32_t> low;
          if (t.substr(i + 6, 2) == "\\u") low = Hex4(t, i + 8);
          if (low && *low >= 0xDC00 && *low < 0xE000) {
            p.text.append(t.substr(i, 12));
            i += 12;
          } else {
            p.text.append("\\ufffd");
            i += 6;
          }
        } else if (*cp >= 0xDC00 && *cp < 0xE000) {
          p.text.append("\\ufffd");
          i += 6;
        } else if (*cp == 0) {
          replace(i, i + 6, "\\u0000\\u0000");
          i += 6;
        } else {
          p.text.append(t.substr(i, 6));
          i += 6;
        }
        continue;
      }
    } else if (c == '\\' && i + 1 < t.size()) {
      // Any other escape, valid or not (the parser judges), so that an
      // escaped quote does not end the string here.
      p.text.append(t.substr(i, 2));
      i += 2;
      continue;
    } else if (static_cast<unsigned char>(c) >= 0x80) {
      size_t n = sdk::ValidUtf8Length(t, i);
      if (n == 0) {
        replace(i, i + 1, sdk::Sprintf("\\u0000\\u%04x", static_cast<unsigned char>(c)));
        ++i;
      } else {
        p.text.append(t.substr(i, n));
        i += n;
      }
      continue;
    }
    p.text += c;
    ++i;
  }
  return p;
}

// Undoes the markers Prepare() put into a decoded string.
std::string Unmark(std::string s) {
  if (s.find('\0') == std::string::npos) return s;
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\0' || i + 1 >= s.size()) {
      out += s[i];
    } else if (s[i + 1] == '\0') {
      out += '\0';
      ++i;
    } else {
      // U+0080..U+00FF: the invalid byte of that value.
      utf8proc_int32_t cp = 0;
      utf8proc_ssize_t n =
          utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i + 1),
                           static_cast<utf8proc_ssize_t>(s.size() - i - 1), &cp);
      out += static_cast<char>(cp);
      i += static_cast<size_t>(n > 0 ? n : 1);
    }
  }
  return out;
}

// "line 3, column 8" of a byte offset, counting bytes from 1.
std::string Where(std::string_view text, size_t offset) {
  size_t at = std::min(offset, text.size());
  size_t line = 1, column = 1;
  for (size_t i = 0; i < at; ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// Where the first value nested deeper than kMaxDepth starts; the text up to
// it is known to be well formed.
size_t TooDeepOffset(std::string_view t) {
  std::vector<bool> open;  // true for an object
  bool key_next = false;
  for (size_t i = 0; i < t.size(); ++i) {
    const char c = t[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ':') continue;
    if (c == ',') {
      key_next = !open.empty() && open.back();
      continue;
    }
    if (c == ']' || c == '}') {
      if (!open.empty()) open.pop_back();
      key_next = false;
      continue;
    }
    const bool key = c == '"' && key_next;
    if (!key && open.size() > kMaxDepth) return i;
    key_next = false;
    if (c == '[' || c == '{') {
      open.push_back(c == '{');
      key_next = c == '{';
    } else if (c == '"') {
      for (++i; i < t.size() && t[i] != '"'; ++i)
        if (t[i] == '\\') ++i;
    } else {
      while (i + 1 < t.size() &&
             std::string_view("0123456789+-.eEtrufalsn").find(t[i + 1]) != std::string_view::npos)
        ++i;
    }
  }
  return t.size();
}

// Builds the value from the library's parse events.
class Builder : public nlohmann::json_sax<Json> {
 public:
  explicit Builder(Prepared& prepared) : prepared_(prepared) {}

  bool null() override { return Add(RawJson()); }
  bool boolean(bool b) override { return Add(RawJson::Bool(b)); }
  // Each number reaches us as the 0 Prepare() put in its place.
  bool number_integer(number_integer_t) override { return Add(Number()); }
  bool number_unsigned(number_unsigned_t) override { return Add(Number()); }
  bool number_float(number_float_t, const string_t&) override { return Add(Number()); }
  bool string(string_t& s) override { return Add(RawJson::String(Unmark(std::move(s)))); }
  bool binary(binary_t&) override { return false; }
  bool key(string_t& s) override {
    frames_.back().key = Unmark(std::move(s));
    return true;
  }
  bool start_object(size_t) override { return Open(true); }
  bool start_array(size_t) override { return Open(false); }
  bool end_object() override { return Close(); }
  bool end_array() override { return Close(); }

  bool parse_error(size_t position, const std::string& last_token,
                   const nlohmann::detail::exception& e) override {
    // The library's text without its own position (of the rewritten text) and
    // without the token it read last, which may be part of a secret.
    std::string what = e.what();
    if (auto colon = what.find(": "); colon != std::string::npos) what.erase(0, colon + 2);
    if (auto last = what.find("; last read: '" + last_token + "'"); last != std::string::npos)
      what.erase(last, last_token.size() + 15);
    error_offset_ = prepared_.OriginalOffset(position > 0 ? position - 1 : 0);
    error_ = what;
    return false;
  }

  bool too_deep() const { return too_deep_; }
  const std::string& error() const { return error_; }
  size_t error_offset() const { return error_offset_; }
  RawJson Result() { return std::move(root_); }

 private:
  struct Frame {
    bool object;
    std::vector<RawJson> items;
    std::vector<RawJson::Member> members;
    std::string key;
  };

  RawJson Number() {
    // None left only for a piece of a malformed token, which fails the parse.
    if (prepared_.numbers.empty()) return RawJson::Number("0");
    std::string text = std::move(prepared_.numbers.front());
    prepared_.numbers.pop_front();
    return RawJson::Number(std::move(text));
  }

  bool Deep() {
    if (frames_.size() <= kMaxDepth) return false;
    too_deep_ = true;
    return true;
  }

  bool Add(RawJson value) {
    if (Deep()) return false;
    Place(std::move(value));
    return true;
  }

  void Place(RawJson value) {
    if (frames_.empty()) {
      root_ = std::move(value);
    } else if (frames_.back().object) {
      frames_.back().members.emplace_back(std::move(frames_.back().key), std::move(value));
    } else {
      frames_.back().items.push_back(std::move(value));
    }
  }

  bool Open(bool object) {
    if (Deep()) return false;
    frames_.push_back({object, {}, {}, {}});
    return true;
  }

  bool Close() {
    Frame f = std::move(frames_.back());
    frames_.pop_back();
    Place(f.object ? RawJson::Object(std::move(f.members)) : RawJson::Array(std::move(f.items)));
    return true;
  }

  Prepared& prepared_;
  std::vector<Frame> frames_;
  RawJson root_;
  bool too_deep_ = false;
  std::string error_;
  size_t error_offset_ = 0;
};

// `text` quoted as every JSON text we write has it, except that bytes which
// are not UTF-8 stay as they were: they belong to whoever wrote them, and a
// replacement character would change their data for good.
std::string QuoteKeepingBytes(std::string_view text) {
  std::string out = "\"";
  size_t run = 0, i = 0;
  auto flush = [&](size_t end) {
    if (end == run) return;
    std::string quoted = sdk::json::Quote(text.substr(run, end - run));
    out.append(quoted, 1, quoted.size() - 2);
  };
  while (i < text.size()) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    size_t n = sdk::ValidUtf8Length(text, i);
    if (n > 0) {
      i += n;
      continue;
    }
    flush(i);
    out += text[i];
    run = ++i;
  }
  flush(i);
  out += '"';
  return out;
}

void Indent(std::string& out, int depth) {
  out += '\n';
  out.append(static_cast<size_t>(depth) * 2, ' ');
}

}  // namespace

RawJson RawJson::Bool(bool b) {
  RawJson v;
  v.kind_ = Kind::kBool;
  v.bool_ = b;
  return v;
}

RawJson RawJson::Number(std::string text) {
  RawJson v;
  v.kind_ = Kind::kNumber;
  v.text_ = std::move(text);
  return v;
}

RawJson RawJson::String(std::string text) {
  RawJson v;
  v.kind_ = Kind::kString;
  v.text_ = std::move(text);
  return v;
}

RawJson RawJson::Array(std::vector<RawJson> items) {
  RawJson v;
  v.kind_ = Kind::kArray;
  v.items_ = std::move(items);
  return v;
}

RawJson RawJson::Object(std::vector<Member> members) {
  RawJson v;
  v.kind_ = Kind::kObject;
  v.members_ = std::move(members);
  return v;
}

Result<RawJson> RawJson::Parse(std::string_view text) {
  auto failure = [text](const std::string& what, size_t offset) {
    return Error(what + " at " + Where(text, offset), "JsonSyntaxError");
  };
  // The library would skip a byte order mark; JSON has none.
  if (text.substr(0, 3) == "\xEF\xBB\xBF")
    return failure("syntax error while parsing value - byte order mark", 0);
  Prepared prepared = Prepare(text);
  Builder builder(prepared);
  if (Json::sax_parse(prepared.text.begin(), prepared.text.end(), &builder))
    return builder.Result();
  if (builder.too_deep()) return failure("exceeded max depth", TooDeepOffset(text));
  return failure(builder.error(), builder.error_offset());
}

bool EqualFold(std::string_view a, std::string_view b) {
  auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return fold(x) == fold(y); });
}

const RawJson* RawJson::Find(std::string_view name) const {
  for (auto it = members_.rbegin(); it != members_.rend(); ++it)
    if (it->first == name) return &it->second;
  return nullptr;
}

void RawJson::Set(std::string name, RawJson value) {
  if (kind_ != Kind::kObject) *this = Object();
  std::erase_if(members_, [&](const Member& m) { return m.first == name; });
  members_.emplace_back(std::move(name), std::move(value));
}

void RawJson::SetField(std::string name, RawJson value) {
  if (kind_ == Kind::kObject)
    std::erase_if(members_, [&](const Member& m) { return EqualFold(m.first, name); });
  Set(std::move(name), std::move(value));
}

const char* RawJson::KindName(Kind kind) {
  switch (kind) {
    case Kind::kNull:
      return "null";
    case Kind::kBool:
      return "boolean";
    case Kind::kNumber:
      return "number";
    case Kind::kString:
      return "string";
    case Kind::kArray:
      return "array";
    case Kind::kObject:
      return "object";
  }
  return "value";
}

std::string RawJson::Write() const {
  std::string out;
  WriteTo(out, 0);
  return out;
}

void RawJson::WriteTo(std::string& out, int depth) const {
  switch (kind_) {
    case Kind::kNull:
      out += "null";
      return;
    case Kind::kBool:
      out += bool_ ? "true" : "false";
      return;
    case Kind::kNumber:
      out += text_;
      return;
    case Kind::kString:
      out += QuoteKeepingBytes(text_);
      return;
    case Kind::kArray: {
      if (items_.empty()) {
        out += "[]";
        return;
      }
      out += '[';
      for (size_t i = 0; i < items_.size(); ++i) {
        if (i > 0) out += ',';
        Indent(out, depth + 1);
        items_[i].WriteTo(out, depth + 1);
      }
      Indent(out, depth);
      out += ']';
      return;
    }
    case Kind::kObject: {
      // Later members of the same name replace earlier ones, as when read.
      std::map<std::string_view, const RawJson*> sorted;
      for (const auto& [name, value] : members_) sorted[name] = &value;
      if (sorted.empty()) {
        out += "{}";
        return;
      }
      out += '{';
      bool first = true;
      for (const auto& [name, value] : sorted) {
        if (!first) out += ',';
        first = false;
        Indent(out, depth + 1);
        out += QuoteKeepingBytes(name);
        out += ": ";
        value->WriteTo(out, depth + 1);
      }
      Indent(out, depth);
      out += '}';
      return;
    }
  }
}

}  // namespace sdk::configuration
