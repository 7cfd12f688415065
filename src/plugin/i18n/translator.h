// The plugin's own texts. A Translator renders the text of a message
// identifier in the catalog chosen for its locale, falling back to English for
// identifiers that catalog lacks or texts that cannot be rendered.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "sdk/base/template.h"
#include "sdk/base/value.h"

namespace krest {

// Normalised locale key -> embedded catalog resource.
const std::map<std::string, std::string>& SupportedLocales();

// The catalog resource for a locale: exact match of the normalised locale
// ("_" -> "-", lower case), else the English catalog.
std::string GetBundlePath(std::string_view locale);

class Translator {
 public:
  virtual ~Translator() = default;
  virtual std::string Tr(std::string_view id) const = 0;
  // The value fills {{.p1}}.
  virtual std::string TrP(std::string_view id, const sdk::Value& p1) const = 0;
  virtual std::string TrPs(std::string_view id, const sdk::TemplateData& data) const = 0;
};

std::unique_ptr<Translator> NewTranslator(std::string_view locale);

}  // namespace krest
