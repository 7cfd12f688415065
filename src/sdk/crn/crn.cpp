/*
 * Converts CRN text to and from the CRN record. Parse splits the text on ":" into exactly ten
 * segments and splits the seventh segment (the scope) once more on "/". ToString joins the fields
 * back in the same order. ToJson and FromJson carry a CRN as a JSON string through that same pair
 * of functions.
 */
#include "sdk/crn/crn.h"

#include <vector>

namespace sdk::crn {

namespace {

// Empty pieces are kept, so a text with n separators always gives n+1 parts. For example, "a::b"
// gives "a", "" and "b".
std::vector<std::string> Split(std::string_view text, char sep) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t pos = text.find(sep, start);
    if (pos == std::string_view::npos) {
      parts.emplace_back(text.substr(start));
      return parts;
    }
    parts.emplace_back(text.substr(start, pos - start));
    start = pos + 1;
  }
}

}  // namespace

Error ErrMalformedCRN() { return Error("malformed CRN", kErrMalformedCRN); }
Error ErrMalformedScope() { return Error("malformed scope in CRN", kErrMalformedScope); }

std::string CRN::ToString() const {
  // A scope without a type is written alone only where that reads back the
  // same: empty or "global". Any other ("/x" as read) keeps its "/".
  const bool alone = ScopeType.empty() && (Scope.empty() || Scope == "global");
  // A ScopeType of "a" with a Scope of "b" gives "a/b". A ScopeType of "" with a Scope of "x"
  // gives "/x", which Parse splits back into "" and "x".
  const std::string scope = alone ? Scope : ScopeType + "/" + Scope;
  std::string out;
  for (const std::string* part : {&Scheme, &Version, &CName, &CType, &ServiceName, &Region, &scope,
                                  &ServiceInstance, &ResourceType}) {
    out += *part;
    out += ':';
  }
  out += Resource;
  return out;
}

Result<CRN> Parse(std::string_view text) {
  // An empty text is not an error; it gives a CRN with every field empty.
  if (text.empty()) return CRN{};
  std::vector<std::string> segments = Split(text, ':');
  // Ten segments means exactly nine colons. A colon inside the resource part produces eleven
  // segments, and the text is rejected.
  if (segments.size() != 10 || segments[0] != "crn") return ErrMalformedCRN();
  CRN crn;
  crn.Scheme = segments[0];
  crn.Version = segments[1];
  crn.CName = segments[2];
  crn.CType = segments[3];
  crn.ServiceName = segments[4];
  crn.Region = segments[5];
  const std::string& scope = segments[6];
  if (scope == "global") {
    crn.Scope = scope;
  } else if (!scope.empty()) {
    std::vector<std::string> parts = Split(scope, '/');
    // A scope with no "/" (such as "x") or with two of them (such as "a/b/c") is rejected.
    if (parts.size() != 2) return ErrMalformedScope();
    crn.ScopeType = parts[0];
    crn.Scope = parts[1];
  }
  crn.ServiceInstance = segments[7];
  crn.ResourceType = segments[8];
  crn.Resource = segments[9];
  return crn;
}

sdk::json::Json ToJson(const CRN& crn) { return crn.ToString(); }

Status FromJson(const sdk::json::Json& value, CRN& crn) {
  // A JSON null leaves `crn` exactly as it was.
  if (value.is_null()) return Ok();
  if (!value.is_string()) {
    return Error("a CRN value holds " + sdk::json::KindName(value) + " where a string is expected",
                 "JsonTypeError");
  }
  auto parsed = Parse(value.get<std::string>());
  if (!parsed.ok()) return parsed.error();
  crn = std::move(parsed.value());
  return Ok();
}

}  // namespace sdk::crn
