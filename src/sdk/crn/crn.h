// A cloud resource name split into its parts. The text form is ten segments
// separated by ":":
//   crn:VERSION:CNAME:CTYPE:SERVICE:REGION:SCOPE:SERVICE-INSTANCE:RESOURCE-TYPE:RESOURCE
// where SCOPE is empty, "global", or SCOPE-TYPE "/" SCOPE.
#pragma once

#include <string>
#include <string_view>

#include "sdk/base/json.h"
#include "sdk/base/result.h"

namespace sdk::crn {

// Error kinds of Parse.
inline constexpr const char* kErrMalformedCRN = "ErrMalformedCRN";
inline constexpr const char* kErrMalformedScope = "ErrMalformedScope";
Error ErrMalformedCRN();    // "malformed CRN"
Error ErrMalformedScope();  // "malformed scope in CRN"

struct CRN {
  std::string Scheme;
  std::string Version;
  std::string CName;
  std::string CType;
  std::string ServiceName;
  std::string Region;
  std::string ScopeType;
  std::string Scope;
  std::string ServiceInstance;
  std::string ResourceType;
  std::string Resource;

  // The ten segments joined by ":"; the scope segment is ScopeType "/" Scope,
  // or Scope alone when ScopeType is empty and Scope is empty or "global".
  // Parsing the text gives this record back.
  std::string ToString() const;

  bool operator==(const CRN&) const = default;
};

// An empty text gives an empty CRN and no error.
Result<CRN> Parse(std::string_view text);

// In JSON a CRN is a string holding its text form.
sdk::json::Json ToJson(const CRN& crn);
Status FromJson(const sdk::json::Json& value, CRN& crn);

}  // namespace sdk::crn
