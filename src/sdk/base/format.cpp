/*
 * Renders values by printf-style directives. FormatValues walks the format and parses flags into a
 * Spec, then reads width and precision, which may come from the values through "*". FormatOne then
 * renders one value by its verb, using IntText, FloatText or Quote, and Pad widens the result. A
 * single cursor over the values is shared by "*" and by the verbs, so each consumes values in
 * order. Misuse is written inline as "%!" text instead of failing.
 */
#include "sdk/base/format.h"

#include "sdk/base/utf8.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>

namespace sdk {

namespace {

// A value of -1 in width or precision means it was not given.
struct Spec {
  bool minus = false, plus = false, space = false, zero = false, sharp = false;
  int width = -1;
  int precision = -1;
};

// Example: "%05d" with -42 gives fill 2 after the sign, so the result is "-0042". Zero fill
// applies only to numeric results.
std::string Pad(std::string s, const Spec& spec, bool numeric) {
  // Width counts characters (code points), as the user sees them.
  size_t len = CountChars(s);
  if (spec.width < 0 || len >= static_cast<size_t>(spec.width)) return s;
  size_t fill = static_cast<size_t>(spec.width) - len;
  if (spec.minus) return s + std::string(fill, ' ');
  if (spec.zero && numeric) {
    size_t signpos = (!s.empty() && (s[0] == '-' || s[0] == '+' || s[0] == ' ')) ? 1 : 0;
    return s.substr(0, signpos) + std::string(fill, '0') + s.substr(signpos);
  }
  return std::string(fill, ' ') + s;
}

std::string Quote(const std::string& s) {
  std::string out = "\"";
  // Bytes from 0x80 up are copied unchanged, so UTF-8 text passes through unescaped.
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::string BadVerb(char verb, const Value& v) {
  if (v.is_nil()) return std::string("%!") + verb + "(<nil>)";
  return std::string("%!") + verb + "(" + v.TypeName() + "=" + v.ToString() + ")";
}

bool IsInteger(const Value& v) {
  return v.kind() == Value::Kind::kInt || v.kind() == Value::Kind::kUint;
}

std::string IntText(const Value& v, int base, bool upper, const Spec& spec) {
  bool neg = v.kind() == Value::Kind::kInt && v.as_int() < 0;
  // Subtracting in unsigned arithmetic gives the magnitude of INT64_MIN without signed overflow.
  std::uint64_t mag = v.kind() == Value::Kind::kInt
                          ? (neg ? 0 - static_cast<std::uint64_t>(v.as_int())
                                 : static_cast<std::uint64_t>(v.as_int()))
                          : v.as_uint();
  std::string digits;
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  // do-while so that zero still yields the digit "0".
  do {
    digits.insert(digits.begin(), set[mag % base]);
    mag /= base;
  } while (mag);
  // Precision pads digits before the prefix and sign are added, so "%#.4x" with 255 gives
  // "0x00ff".
  if (spec.precision >= 0 && digits.size() < static_cast<size_t>(spec.precision))
    digits.insert(0, static_cast<size_t>(spec.precision) - digits.size(), '0');
  if (spec.sharp && base == 16) digits = (upper ? "0X" : "0x") + digits;
  if (neg) return "-" + digits;
  if (spec.plus) return "+" + digits;
  if (spec.space) return " " + digits;
  return digits;
}

std::string FloatText(double d, char verb, const Spec& spec) {
  // %v, and %g without precision, use the shortest form, and only the plus flag applies there.
  if (verb == 'v' || (verb == 'g' && spec.precision < 0)) {
    std::string s = FormatFloatShortest(d);
    if (spec.plus && d >= 0) s = "+" + s;
    return s;
  }
  std::string fmt = "%";
  if (spec.plus) fmt += '+';
  if (spec.space) fmt += ' ';
  if (spec.sharp) fmt += '#';
  if (spec.precision >= 0) fmt += "." + std::to_string(spec.precision);
  fmt += verb;
  char buf[512];
  // Flags and precision are rebuilt into a C format, and output past the buffer is cut off by
  // snprintf.
  std::snprintf(buf, sizeof buf, fmt.c_str(), d);
  return buf;
}

std::string FormatOne(char verb, const Value& v, const Spec& spec) {
  using K = Value::Kind;
  switch (verb) {
    case 'v':
      if (v.kind() == K::kFloat) return Pad(FloatText(v.as_float(), 'v', spec), spec, true);
      if (IsInteger(v)) return Pad(IntText(v, 10, false, spec), spec, true);
      return Pad(v.ToString(), spec, false);
    case 's':
      if (v.kind() == K::kString || v.kind() == K::kError) {
        std::string s = v.as_string();
        // The cut counts bytes, not characters.
        if (spec.precision >= 0 && s.size() > static_cast<size_t>(spec.precision))
          s.resize(static_cast<size_t>(spec.precision));
        return Pad(s, spec, false);
      }
      if (v.kind() == K::kList || v.kind() == K::kMap || v.kind() == K::kRecord)
        return Pad(v.ToString(), spec, false);
      return BadVerb(verb, v);
    case 'q':
      if (v.kind() == K::kString || v.kind() == K::kError)
        return Pad(Quote(v.as_string()), spec, false);
      return BadVerb(verb, v);
    case 'd':
      if (IsInteger(v)) return Pad(IntText(v, 10, false, spec), spec, true);
      return BadVerb(verb, v);
    case 'x':
    case 'X':
      if (IsInteger(v)) return Pad(IntText(v, 16, verb == 'X', spec), spec, true);
      // Each byte becomes two hex digits, so "Hi" gives "4869".
      if (v.kind() == K::kString) {
        std::string out;
        const char* set = verb == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
        for (unsigned char c : v.as_string()) {
          out += set[c >> 4];
          out += set[c & 15];
        }
        return Pad(out, spec, false);
      }
      return BadVerb(verb, v);
    case 'c':
      if (IsInteger(v)) {
        std::uint32_t cp =
            static_cast<std::uint32_t>(v.kind() == K::kInt ? v.as_int() : v.as_uint());
        std::string out;
        AppendUtf8(out, cp);
        return Pad(out, spec, false);
      }
      return BadVerb(verb, v);
    case 't':
      if (v.kind() == K::kBool) return Pad(v.ToString(), spec, false);
      return BadVerb(verb, v);
    case 'T':
      return Pad(v.TypeName(), spec, false);
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
      if (v.kind() == K::kFloat) {
        Spec s = spec;
        // %e and %f default to precision 6, while %g keeps the shortest form.
        if (s.precision < 0 && verb != 'g' && verb != 'G') s.precision = 6;
        return Pad(FloatText(v.as_float(), verb, s), spec, true);
      }
      return BadVerb(verb, v);
    default:
      // An unknown verb still shows its value, as "%!z(type=value)".
      return std::string("%!") + verb + "(" + v.TypeName() + "=" + v.ToString() + ")";
  }
}

}  // namespace

std::string FormatValues(std::string_view format, const std::vector<Value>& values) {
  std::string out;
  size_t next = 0;
  size_t i = 0;
  while (i < format.size()) {
    char c = format[i];
    if (c != '%') {
      out += c;
      ++i;
      continue;
    }
    ++i;
    if (i >= format.size()) {
      out += "%!(NOVERB)";
      break;
    }
    Spec spec;
    for (; i < format.size(); ++i) {
      char f = format[i];
      // Since Pad checks minus before zero, "-" wins over "0" in either order.
      if (f == '-')
        spec.minus = true;
      else if (f == '+')
        spec.plus = true;
      else if (f == ' ')
        spec.space = true;
      else if (f == '0')
        spec.zero = !spec.minus;
      else if (f == '#')
        spec.sharp = true;
      else
        break;
    }
    // "*" takes the next value if it is an integer, and otherwise writes BADWIDTH and skips that
    // value anyway.
    auto read_number = [&](int& target) {
      if (i < format.size() && format[i] == '*') {
        ++i;
        if (next < values.size() && values[next].kind() == Value::Kind::kInt) {
          target = static_cast<int>(values[next++].as_int());
        } else {
          out += "%!(BADWIDTH)";
          if (next < values.size()) ++next;
        }
        return;
      }
      int n = -1;
      while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
        n = (n < 0 ? 0 : n * 10) + (format[i] - '0');
        // Width and precision are capped at one million.
        if (n > 1000000) n = 1000000;
        ++i;
      }
      target = n;
    };
    read_number(spec.width);
    if (i < format.size() && format[i] == '.') {
      ++i;
      read_number(spec.precision);
      // A "." with no digits means precision 0, so "%.f" prints no decimals.
      if (spec.precision < 0) spec.precision = 0;
    }
    if (i >= format.size()) {
      out += "%!(NOVERB)";
      break;
    }
    char verb = format[i++];
    // "%%" consumes no value.
    if (verb == '%') {
      out += '%';
      continue;
    }
    if (next >= values.size()) {
      out += std::string("%!") + verb + "(MISSING)";
      continue;
    }
    out += FormatOne(verb, values[next++], spec);
  }
  // Leftover values are listed, so Sprintf("x", 1) gives "x%!(EXTRA int=1)" in the form Value
  // names its types.
  if (next < values.size()) {
    out += "%!(EXTRA ";
    for (size_t k = next; k < values.size(); ++k) {
      if (k > next) out += ", ";
      out += values[k].TypeName() + "=" + values[k].ToString();
    }
    out += ")";
  }
  return out;
}

std::string JoinPrint(const std::vector<Value>& values) {
  std::string out;
  for (size_t k = 0; k < values.size(); ++k) {
    bool is_text = values[k].kind() == Value::Kind::kString;
    // Values 1, 2, "a", 3 give "1 2a3", with a blank only between two non-text values.
    if (k > 0 && !is_text && values[k - 1].kind() != Value::Kind::kString) out += ' ';
    out += values[k].ToString();
  }
  return out;
}

std::string JoinPrintln(const std::vector<Value>& values) {
  std::string out;
  for (size_t k = 0; k < values.size(); ++k) {
    if (k > 0) out += ' ';
    out += values[k].ToString();
  }
  return out;
}

}  // namespace sdk
