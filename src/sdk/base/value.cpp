/*
 * Builds Value's text forms. ToString recurses through lists, records and maps with single blanks
 * between items, and FormatFloatShortest rearranges the shortest digits from std::to_chars.
 * TypeName returns a set name or one chosen by kind. Null list and map pointers read as shared
 * empty containers.
 */
#include "sdk/base/value.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace sdk {

namespace {
const Value::List kEmptyList;
const Value::Map kEmptyMap;
}  // namespace

// Builds through the List constructor and then retags the kind, so the fields live in list_ and
// ToString prints them in braces.
Value Value::Record(std::string type_name, List fields) {
  Value v(std::move(fields));
  v.kind_ = Kind::kRecord;
  v.type_name_ = std::move(type_name);
  return v;
}

const Value::List& Value::as_list() const { return list_ ? *list_ : kEmptyList; }
const Value::Map& Value::as_map() const { return map_ ? *map_ : kEmptyMap; }

std::string FormatFloatShortest(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "+Inf" : "-Inf";
  if (d == 0) return std::signbit(d) ? "-0" : "0";
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string sci(buf, res.ptr);
  // sci is [-]d[.ddd]e(+|-)XX
  bool neg = sci[0] == '-';
  if (neg) sci.erase(0, 1);
  auto epos = sci.find('e');
  std::string mant = sci.substr(0, epos);
  // to_chars gives the shortest digits that read back as d: 1234.5 becomes "1.2345e+03", so digits
  // is "12345" and exp is 3.
  int exp = std::stoi(sci.substr(epos + 1));
  std::string digits;
  for (char c : mant)
    if (c != '.') digits += c;
  std::string out;
  // Exponents below -4 or from 6 up print as d.ddde±XX with at least two exponent digits: 1e21
  // gives "1e+21", 1.5e-7 gives "1.5e-07".
  if (exp < -4 || exp >= 6) {
    out = digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    char eb[16];
    std::snprintf(eb, sizeof eb, "e%c%02d", exp < 0 ? '-' : '+', exp < 0 ? -exp : exp);
    out += eb;
  } else if (exp < 0) {
    // Small magnitudes get -exp-1 zeros after the point: 1.2e-04 becomes "0.00012".
    out = "0." + std::string(static_cast<size_t>(-exp - 1), '0') + digits;
  } else if (static_cast<size_t>(exp) + 1 >= digits.size()) {
    // Whole numbers are padded with zeros: 1.2e+05 gives "120000".
    out = digits + std::string(static_cast<size_t>(exp) + 1 - digits.size(), '0');
  } else {
    // Otherwise the point goes after exp+1 digits: 1234.5 stays "1234.5".
    out = digits.substr(0, exp + 1) + "." + digits.substr(exp + 1);
  }
  return neg ? "-" + out : out;
}

std::string Value::ToString() const {
  switch (kind_) {
    case Kind::kNil:
      return "<nil>";
    case Kind::kBool:
      return b_ ? "true" : "false";
    case Kind::kInt:
      return std::to_string(i_);
    case Kind::kUint:
      return std::to_string(u_);
    case Kind::kFloat:
      return FormatFloatShortest(d_);
    case Kind::kString:
    case Kind::kError:
      return s_;
    case Kind::kList:
    case Kind::kRecord: {
      std::string out = kind_ == Kind::kList ? "[" : "{";
      bool first = true;
      for (const auto& v : as_list()) {
        if (!first) out += ' ';
        first = false;
        out += v.ToString();
      }
      return out + (kind_ == Kind::kList ? "]" : "}");
    }
    case Kind::kMap: {
      std::string out = "map[";
      bool first = true;
      for (const auto& [k, v] : as_map()) {
        if (!first) out += ' ';
        first = false;
        out += k + ":" + v.ToString();
      }
      return out + "]";
    }
  }
  return {};
}

std::string Value::TypeName() const {
  // A name set by Record or Named wins over the kind's default.
  if (!type_name_.empty()) return type_name_;
  switch (kind_) {
    case Kind::kNil:
      return "<nil>";
    case Kind::kBool:
      return "bool";
    case Kind::kInt:
      return "int";
    case Kind::kUint:
      return "uint";
    case Kind::kFloat:
      return "float64";
    case Kind::kString:
      return "string";
    case Kind::kError:
      return "error";
    case Kind::kList:
      return "[]interface {}";
    case Kind::kMap:
      return "map[string]interface {}";
    case Kind::kRecord:
      return "struct";
  }
  return {};
}

}  // namespace sdk
