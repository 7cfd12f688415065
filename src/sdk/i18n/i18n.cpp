/*
 * Supplies the text function behind T. Catalogs are embedded resources that Asset finds and
 * decompresses when needed. Each catalog is parsed once into a map from id to translation and
 * cached for the life of the process. MakeFunc wraps a cached catalog in a lookup that renders the
 * translation as a template. Current holds the active function, which starts as English; Tfunc
 * picks a catalog from locale strings and SetT installs it.
 */
#include "sdk/i18n/i18n.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

#include "krest/resources.h"
#include "sdk/base/fatal.h"
#include "sdk/base/gzip.h"
#include "sdk/base/json.h"

namespace sdk::i18n {

namespace {

using Catalog = std::map<std::string, std::string, std::less<>>;

// Resource names of the host catalogs, in the order of the locale table.
constexpr const char* kHostResources[] = {
    "i18n/resources/de_DE.all.json",   "i18n/resources/en_US.all.json",
    "i18n/resources/es_ES.all.json",   "i18n/resources/fr_FR.all.json",
    "i18n/resources/it_IT.all.json",   "i18n/resources/ja_JP.all.json",
    "i18n/resources/ko_KR.all.json",   "i18n/resources/pt_BR.all.json",
    "i18n/resources/zh_Hans.all.json", "i18n/resources/zh_Hant.all.json",
};
// The English catalog serves both as the initial text function and as the fallback when no locale
// matches.
constexpr const char* kEnglishResource = "i18n/resources/en_US.all.json";

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// "i18n/resources/zh_Hans.all.json" -> "zh-hans"
std::string NormalizeLocale(std::string_view resource) {
  // When the name has no "/", `rfind` returns npos and npos + 1 wraps to 0, so the whole name is
  // used. The ".all.json" suffix is then cut off by its length.
  std::string name(resource.substr(resource.rfind('/') + 1));
  name = name.substr(0, name.size() - std::string_view(".all.json").size());
  std::replace(name.begin(), name.end(), '_', '-');
  return Lower(name);
}

// Catalogs are parsed once per process and shared read-only.
const Catalog& LoadCatalog(const std::string& resource) {
  static std::mutex mu;
  static std::map<std::string, std::unique_ptr<Catalog>> cache;
  std::lock_guard<std::mutex> lock(mu);
  // `operator[]` creates an empty slot on the first request. The lock is held through the whole
  // load, so two threads asking for the same resource cause only one parse.
  auto& slot = cache[resource];
  if (slot) return *slot;
  auto bytes = Asset(resource);
  // A missing or unreadable catalog goes to Fatal; it never yields an empty catalog.
  if (!bytes.ok()) Fatal("Could not load asset '" + resource + "'", bytes.error());
  auto parsed = json::Parse(bytes.value());
  if (!parsed.ok()) Fatal("Could not load translations '" + resource + "'", parsed.error());
  if (!parsed->is_array())
    Fatal("Could not load translations '" + resource + "': not a list of translations");
  auto catalog = std::make_unique<Catalog>();
  for (const auto& entry : parsed.value()) {
    // Entries that are not objects, or that lack a string "id", are skipped. An entry without a
    // "translation" falls back to its own id.
    if (!entry.is_object() || !entry.contains("id") || !entry["id"].is_string()) continue;
    std::string translation = entry.value("translation", entry["id"].get<std::string>());
    // `emplace` does not overwrite, so when an id appears twice the first entry wins.
    catalog->emplace(entry["id"].get<std::string>(), std::move(translation));
  }
  slot = std::move(catalog);
  return *slot;
}

TranslateFunc MakeFunc(const std::string& resource) {
  // Keeping a raw pointer works because each catalog is owned by a unique_ptr in the static cache
  // and is never removed.
  const Catalog* catalog = &LoadCatalog(resource);
  return [catalog](std::string_view id, const TemplateData& data) -> std::string {
    auto it = catalog->find(id);
    // An unknown id is returned as its own text. When template rendering fails, the translation is
    // returned unrendered.
    if (it == catalog->end()) return std::string(id);
    auto rendered = RenderTemplate(it->second, data);
    return rendered.ok() ? rendered.value() : it->second;
  };
}

TranslateFunc& Current() {
  static TranslateFunc current = MakeFunc(kEnglishResource);
  return current;
}

// Whether a language-tag piece names a language at all (a two- or
// three-letter primary subtag); pieces such as "UTF-8" or "C" are dropped.
bool HasLanguage(const std::string& tag) {
  // The language part ends at the first "-" or "_". For example, "en_US" gives "en", and "C" is
  // rejected because it is too short.
  size_t end = tag.find_first_of("-_");
  std::string lang = tag.substr(0, end);
  if (lang.size() < 2 || lang.size() > 3) return false;
  if (lang == "utf") return false;
  return std::all_of(lang.begin(), lang.end(), [](unsigned char c) { return std::isalpha(c); });
}

std::string Trim(std::string s) {
  auto b = s.find_first_not_of(" \t\r\n");
  auto e = s.find_last_not_of(" \t\r\n");
  // A string made only of whitespace gives "".
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

}  // namespace

Result<std::string> Asset(std::string_view path) {
  std::string name(path);
  // Backslashes become slashes, so "i18n\\x" and "i18n/x" find the same entry.
  std::replace(name.begin(), name.end(), '\\', '/');
  for (std::size_t i = 0; i < krest::resources::kEntryCount; ++i) {
    const auto& e = krest::resources::kEntries[i];
    if (name != e.name) continue;
    std::string_view bytes(reinterpret_cast<const char*>(e.data), e.size);
    if (!e.gzipped) return std::string(bytes);
    auto plain = Gunzip(bytes);
    if (!plain.ok())
      return Error("Asset " + name + " can't read by error: " + plain.error().message());
    return plain.value();
  }
  return Error("Asset " + name + " not found", "NotFound");
}

std::string T(std::string_view id, const TemplateData& data) { return Current()(id, data); }

void SetT(TranslateFunc f) { Current() = std::move(f); }

// Each locale string is split on ",", ";" and ".". Pieces without a language are dropped, and the
// rest are lowercased with "_" turned into "-" and duplicates removed. For example, "de_DE, fr"
// gives the tags "de-de" and "fr". The locales are tried in order, and the first tag that matches
// a catalog decides the result.
TranslateFunc Tfunc(const std::vector<std::string>& locales) {
  TranslateFunc english = MakeFunc(kEnglishResource);
  for (const auto& locale : locales) {
    if (locale.empty()) continue;
    // Only the exact text "en_US" short-cuts to English; other English tags go through the search
    // below.
    if (locale == "en_US") return english;
    std::vector<std::string> tags;
    std::string piece;
    auto flush = [&] {
      std::string t = Trim(piece);
      piece.clear();
      if (t.empty() || !HasLanguage(t)) return;
      t = Lower(t);
      std::replace(t.begin(), t.end(), '_', '-');
      if (std::find(tags.begin(), tags.end(), t) == tags.end()) tags.push_back(t);
    };
    for (char c : locale) {
      if (c == ',' || c == ';' || c == '.') {
        flush();
      } else {
        piece += c;
      }
    }
    flush();
    for (std::string tag : tags) {
      if (tag.size() == 5) {
        // The region forms of Chinese are mapped to the script names the catalogs use. For
        // example, "zh-tw" becomes "zh-hant".
        if (tag == "zh-cn" || tag == "zh-sg") tag = "zh-hans";
        if (tag == "zh-hk" || tag == "zh-tw") tag = "zh-hant";
      }
      // Every prefix that ends before a "-" is collected, plus the whole tag. For example, "pt-br"
      // gives "pt" and "pt-br". Each prefix is a leading part of the next, so sorting them and
      // walking in reverse tries the longest first.
      std::vector<std::string> prefixes;
      for (size_t pos = tag.find('-'); pos != std::string::npos; pos = tag.find('-', pos + 1))
        prefixes.push_back(tag.substr(0, pos));
      prefixes.push_back(tag);
      std::sort(prefixes.begin(), prefixes.end());
      for (auto p = prefixes.rbegin(); p != prefixes.rend(); ++p) {
        for (const char* resource : kHostResources) {
          // A catalog matches when its normalized name starts with the prefix. For example,
          // "fr-ca" matches nothing, but its prefix "fr" then matches "fr-fr".
          if (NormalizeLocale(resource).rfind(*p, 0) == 0) return MakeFunc(resource);
        }
      }
    }
  }
  // Reached when no locale string gives a matching catalog, including when `locales` is empty.
  return english;
}

}  // namespace sdk::i18n
