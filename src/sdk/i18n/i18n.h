// The host-integration library's texts. They are looked up by their English
// text: T("FAILED") gives the word in the user's language. T is English until
// the start-up switches it with SetT(Tfunc(locale)).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/base/result.h"
#include "sdk/base/template.h"

namespace sdk::i18n {

using TranslateFunc = std::function<std::string(std::string_view id, const TemplateData& data)>;

// The current text function.
std::string T(std::string_view id, const TemplateData& data = {});
// Replaces the current text function (once, at start-up).
void SetT(TranslateFunc f);
// The text function for the first of `locales` that has a catalog, else English.
TranslateFunc Tfunc(const std::vector<std::string>& locales);

// Bytes of an embedded resource (decompressed when stored gzip-compressed);
// "\" in the path counts as "/".
Result<std::string> Asset(std::string_view path);

}  // namespace sdk::i18n
