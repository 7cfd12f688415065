#include "sdk/configuration/raw_json.h"

#include "sdk/base/utf8.h"

#include <algorithm>
#include <cstdint>
#include <map>

namespace sdk::configuration {

namespace {

// Deep enough for any real configuration, shallow enough for the stack.
constexpr int kMaxDepth = 512;

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  Result<RawJson> Document() {
    RawJson value;
    SkipBlanks();
    if (!ParseValue(value, 0)) return Failure();
    SkipBlanks();
    if (pos_ != text_.size()) {
      Fail("invalid character after top-level value");
      return Failure();
    }
    return value;
  }

 private:
  bool ParseValue(RawJson& out, int depth) {
    if (depth > kMaxDepth) return Fail("exceeded max depth");
    if (pos_ >= text_.size()) return Fail("unexpected end of JSON input");
    char c = text_[pos_];
    switch (c) {
      case '{':
        return ParseObject(out, depth);
      case '[':
        return ParseArray(out, depth);
      case '"': {
        std::string s;
        if (!ParseString(s)) return false;
        out = RawJson::String(std::move(s));
        return true;
      }
      case 't':
        return Literal("true", RawJson::Bool(true), out);
      case 'f':
        return Literal("false", RawJson::Bool(false), out);
      case 'n':
        return Literal("null", RawJson(), out);
      default:
        if (c == '-' || (c >= '0' && c <= '9')) return ParseNumber(out);
        return Fail("invalid character looking for beginning of value");
    }
  }

  bool Literal(std::string_view word, RawJson value, RawJson& out) {
    if (text_.substr(pos_, word.size()) != word) return Fail("invalid literal");
    pos_ += word.size();
    out = std::move(value);
    return true;
  }

  bool Digits() {
    size_t start = pos_;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
    return pos_ > start;
  }

  bool ParseNumber(RawJson& out) {
    size_t start = pos_;
    if (text_[pos_] == '-') ++pos_;
    if (pos_ < text_.size() && text_[pos_] == '0') {
      ++pos_;
    } else if (!Digits()) {
      return Fail("invalid number");
    }
    if (pos_ < text_.size() && text_[pos_] == '.') {
      ++pos_;
      if (!Digits()) return Fail("invalid number");
    }
    if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
      ++pos_;
      if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
      if (!Digits()) return Fail("invalid number");
    }
    out = RawJson::Number(std::string(text_.substr(start, pos_ - start)));
    return true;
  }

  bool Hex4(uint32_t& out) {
    if (pos_ + 4 > text_.size()) return Fail("invalid escape");
    out = 0;
    for (int i = 0; i < 4; ++i) {
      char c = text_[pos_++];
      out <<= 4;
      if (c >= '0' && c <= '9') {
        out |= static_cast<uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        out |= static_cast<uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        out |= static_cast<uint32_t>(c - 'A' + 10);
      } else {
        return Fail("invalid escape");
      }
    }
    return true;
  }

  bool ParseString(std::string& out) {
    ++pos_;  // opening quote
    while (true) {
      if (pos_ >= text_.size()) return Fail("unexpected end of JSON input");
      char c = text_[pos_++];
      if (c == '"') return true;
      if (static_cast<unsigned char>(c) < 0x20) return Fail("invalid character in string literal");
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= text_.size()) return Fail("unexpected end of JSON input");
      char e = text_[pos_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          uint32_t cp = 0;
          if (!Hex4(cp)) return false;
          if (cp >= 0xD800 && cp < 0xDC00) {
            // A high surrogate counts only with a low one right after it.
            uint32_t low = 0;
            size_t save = pos_;
            if (text_.substr(pos_, 2) == "\\u") {
              pos_ += 2;
              if (!Hex4(low)) return false;
            }
            if (low >= 0xDC00 && low < 0xE000) {
              cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            } else {
              pos_ = save;
              cp = 0xFFFD;
            }
          } else if (cp >= 0xDC00 && cp < 0xE000) {
            cp = 0xFFFD;
          }
          sdk::AppendUtf8(out, cp);
          break;
        }
        default:
          return Fail("invalid escape in string literal");
      }
    }
  }

  bool ParseArray(RawJson& out, int depth) {
    ++pos_;
    std::vector<RawJson> items;
    SkipBlanks();
    if (pos_ < text_.size() && text_[pos_] == ']') {
      ++pos_;
      out = RawJson::Array();
      return true;
    }
    while (true) {
      SkipBlanks();
      RawJson item;
      if (!ParseValue(item, depth + 1)) return false;
      items.push_back(std::move(item));
      SkipBlanks();
      if (pos_ >= text_.size()) return Fail("unexpected end of JSON input");
      char c = text_[pos_++];
      if (c == ']') break;
      if (c != ',') return Fail("invalid character after array element");
    }
    out = RawJson::Array(std::move(items));
    return true;
  }

  bool ParseObject(RawJson& out, int depth) {
    ++pos_;
    std::vector<RawJson::Member> members;
    SkipBlanks();
    if (pos_ < text_.size() && text_[pos_] == '}') {
      ++pos_;
      out = RawJson::Object();
      return true;
    }
    while (true) {
      SkipBlanks();
      if (pos_ >= text_.size()) return Fail("unexpected end of JSON input");
      if (text_[pos_] != '"') return Fail("invalid character looking for beginning of object key");
      std::string name;
      if (!ParseString(name)) return false;
      SkipBlanks();
      if (pos_ >= text_.size() || text_[pos_] != ':')
        return Fail("invalid character after object key");
      ++pos_;
      SkipBlanks();
      RawJson value;
      if (!ParseValue(value, depth + 1)) return false;
      members.emplace_back(std::move(name), std::move(value));
      SkipBlanks();
      if (pos_ >= text_.size()) return Fail("unexpected end of JSON input");
      char c = text_[pos_++];
      if (c == '}') break;
      if (c != ',') return Fail("invalid character after object member");
    }
    out = RawJson::Object(std::move(members));
    return true;
  }

  void SkipBlanks() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t' ||
                                   text_[pos_] == '\n' || text_[pos_] == '\r'))
      ++pos_;
  }

  bool Fail(const char* what) {
    if (error_.empty()) {
      size_t at = std::min(pos_, text_.size());
      size_t line = 1, column = 1;
      for (size_t i = 0; i < at; ++i) {
        if (text_[i] == '\n') {
          ++line;
          column = 1;
        } else {
          ++column;
        }
      }
      error_ = std::string(what) + " at line " + std::to_string(line) + ", column " +
               std::to_string(column);
    }
    return false;
  }

  Error Failure() const { return Error(error_, "JsonSyntaxError"); }

  std::string_view text_;
  size_t pos_ = 0;
  std::string error_;
};

// Length of the valid UTF-8 sequence at s[i], or 0 when it is not valid.
size_t Utf8Length(std::string_view s, size_t i) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  size_t n;
  uint32_t cp = 0;
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp < 0xE000))
    return 0;
  return n;
}

void WriteString(std::string& out, std::string_view s) {
  static const char* kHex = "0123456789abcdef";
  out += '"';
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      size_t n = Utf8Length(s, i);
      if (n == 0) {
        out += "\\ufffd";
        ++i;
      } else if (n == 3 && c == 0xE2 && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
                 (static_cast<unsigned char>(s[i + 2]) == 0xA8 ||
                  static_cast<unsigned char>(s[i + 2]) == 0xA9)) {
        out += static_cast<unsigned char>(s[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
        i += 3;
      } else {
        out.append(s.substr(i, n));
        i += n;
      }
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '<':
      case '>':
      case '&':
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += static_cast<char>(c);
        }
    }
    ++i;
  }
  out += '"';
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

Result<RawJson> RawJson::Parse(std::string_view text) { return Parser(text).Document(); }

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
      WriteString(out, text_);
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
        WriteString(out, name);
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
