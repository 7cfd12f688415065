/*
 * Loads catalogs of identifier-to-text pairs, stored as JSON objects in embedded assets, and
 * parses each one once into a process-wide cache. NewTranslator normalises the locale to a catalog
 * path and returns a CatalogTranslator holding references to that catalog and the English one.
 * Each lookup tries the locale catalog, then English, then yields an empty string. A text
 * containing {{ is rendered as a template with the caller's data.
 */
#include "plugin/i18n/translator.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "sdk/base/fatal.h"
#include "sdk/base/json.h"
#include "sdk/base/result.h"
#include "sdk/i18n/i18n.h"

namespace krest {

namespace {

constexpr const char* kEnglish = "plugin/i18n/resources/en-US.json";

using Catalog = std::map<std::string, std::string, std::less<>>;

// Each catalog is parsed once per process and then shared read-only.
const Catalog& LoadCatalog(const std::string& resource) {
  // The mutex serialises every lookup and load; cached catalogs are never removed, so the
  // references handed out stay valid for the whole process.
  static std::mutex mu;
  static std::map<std::string, std::unique_ptr<Catalog>> cache;
  std::lock_guard<std::mutex> lock(mu);
  // operator[] inserts a null slot on the first request for a resource, so a null slot means that
  // catalog is not loaded yet.
  auto& slot = cache[resource];
  if (slot) return *slot;
  auto bytes = sdk::i18n::Asset(resource);
  if (!bytes.ok()) Fatal("error loading resources from asset", bytes.error());
  auto parsed = sdk::json::Parse(bytes.value());
  if (!parsed.ok()) sdk::Fatal(parsed.error().message());
  if (!parsed->is_object()) sdk::Fatal("catalog " + resource + " is not a JSON object");
  auto catalog = std::make_unique<Catalog>();
  // Every value must be a string: {"a": "x", "b": 1} stops at b.
  for (const auto& [id, text] : parsed->items()) {
    if (!text.is_string())
      sdk::Fatal("catalog " + resource + ": text of " + id + " is not a string");
    catalog->emplace(id, text.get<std::string>());
  }
  slot = std::move(catalog);
  return *slot;
}

// Renders one identifier from one catalog; nothing when the catalog lacks the
// identifier or the text cannot be rendered.
std::optional<std::string> Render(const Catalog& catalog, std::string_view id,
                                  const sdk::TemplateData* data) {
  auto it = catalog.find(id);
  if (it == catalog.end()) return std::nullopt;
  // A text without {{ is returned untouched and any data is ignored.
  if (it->second.find("{{") == std::string::npos) return it->second;
  static const sdk::TemplateData kNoData;
  auto rendered = sdk::RenderTemplate(it->second, data ? *data : kNoData);
  // A render failure counts as a missing identifier, which sends Translate on to English.
  if (!rendered.ok()) return std::nullopt;
  return rendered.value();
}

class CatalogTranslator : public Translator {
 public:
  // English is loaded even when the chosen catalog is English; both references point into the
  // cache.
  explicit CatalogTranslator(const Catalog& catalog)
      : catalog_(catalog), english_(LoadCatalog(kEnglish)) {}

  std::string Tr(std::string_view id) const override { return Translate(id, nullptr); }
  std::string TrP(std::string_view id, const sdk::Value& p1) const override {
    sdk::TemplateData data{{"p1", p1}};
    return Translate(id, &data);
  }
  std::string TrPs(std::string_view id, const sdk::TemplateData& data) const override {
    return Translate(id, &data);
  }

 private:
  std::string Translate(std::string_view id, const sdk::TemplateData* data) const {
    if (auto text = Render(catalog_, id, data)) return *text;
    if (auto text = Render(english_, id, data)) return *text;
    // Not even English knows it (location IDs come from the service).
    return "";
  }

  const Catalog& catalog_;
  const Catalog& english_;
};

}  // namespace

const std::map<std::string, std::string>& SupportedLocales() {
  static const std::map<std::string, std::string> table = {
      {"en-us", "plugin/i18n/resources/en-US.json"},
      {"de-de", "plugin/i18n/resources/de-DE.json"},
      {"es-es", "plugin/i18n/resources/es-ES.json"},
      {"fr-fr", "plugin/i18n/resources/fr-FR.json"},
      {"it-it", "plugin/i18n/resources/it-IT.json"},
      {"ja-jp", "plugin/i18n/resources/ja-JP.json"},
      {"ko-kr", "plugin/i18n/resources/ko-KR.json"},
      {"pt-br", "plugin/i18n/resources/pt-BR.json"},
      {"zh-hans", "plugin/i18n/resources/zh-Hans.json"},
      {"zh-hant", "plugin/i18n/resources/zh-Hant.json"},
  };
  return table;
}

std::string GetBundlePath(std::string_view locale) {
  std::string key(locale);
  // "pt_BR" becomes "pt-br" and matches, while "en_GB" or "zh_Hans_CN" match nothing and get
  // English.
  std::replace(key.begin(), key.end(), '_', '-');
  std::transform(key.begin(), key.end(), key.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  auto it = SupportedLocales().find(key);
  return it == SupportedLocales().end() ? kEnglish : it->second;
}

std::unique_ptr<Translator> NewTranslator(std::string_view locale) {
  return std::make_unique<CatalogTranslator>(LoadCatalog(GetBundlePath(locale)));
}

}  // namespace krest
