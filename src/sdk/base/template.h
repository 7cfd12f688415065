// Renders catalog texts: every {{.name}} is replaced by the value of `name` in
// its default textual form; a name the data lacks, or whose value is nil,
// becomes "<no value>". A malformed action is an error, so the caller can fall
// back to another catalog.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "sdk/base/result.h"
#include "sdk/base/value.h"

namespace sdk {

using TemplateData = std::map<std::string, Value>;

Result<std::string> RenderTemplate(std::string_view text, const TemplateData& data);

}  // namespace sdk
