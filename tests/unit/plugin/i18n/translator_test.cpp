/*
 * Tests locale handling. GetBundlePath picks a locale's catalog only when the whole normalised
 * locale matches one, and otherwise falls back to the English catalog. A Translator looks ids up
 * in its locale catalog, falls back to English, and fills placeholders. Expected texts are read
 * from the catalog JSON files in the source tree, so translations are not copied into the tests.
 */
#include "plugin/i18n/translator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "sdk/base/json.h"

namespace krest {
namespace {

// A non-empty KREST_SOURCE_DIR overrides the build-time default, so the catalogs can be found from
// another working directory.
std::string SourceDir() {
  const char* dir = std::getenv("KREST_SOURCE_DIR");
  return dir && *dir ? dir : KREST_SOURCE_DIR_DEFAULT;
}

// An id the catalog lacks gives an empty string, which is also what Tr returns for an unknown id.
std::string CatalogText(const std::string& file, const std::string& id) {
  std::ifstream in(SourceDir() + "/src/plugin/i18n/resources/" + file + ".json");
  std::stringstream ss;
  ss << in.rdbuf();
  auto j = sdk::json::Parse(ss.str()).value();
  return j.contains(id) ? j[id].get<std::string>() : "";
}

TEST(GetBundlePath, MatchesTheWholeNormalisedLocale) {
  struct {
    const char* locale;
    const char* path;
  } cases[] = {
      {"de_DE", "plugin/i18n/resources/de-DE.json"},
      {"de-de", "plugin/i18n/resources/de-DE.json"},
      {"DE_de", "plugin/i18n/resources/de-DE.json"},
      {"de", "plugin/i18n/resources/en-US.json"},
      {"de_AT", "plugin/i18n/resources/en-US.json"},
      {"zh_CN", "plugin/i18n/resources/en-US.json"},
      {"zh_Hans", "plugin/i18n/resources/zh-Hans.json"},
      {"", "plugin/i18n/resources/en-US.json"},
  };
  for (const auto& c : cases) EXPECT_EQ(GetBundlePath(c.locale), c.path) << c.locale;
}

TEST(Translator, UsesTheLocaleCatalogAndFallsBackToEnglish) {
  auto fr = NewTranslator("fr_FR");
  EXPECT_EQ(fr->Tr("getInstancesDescription"), CatalogText("fr-FR", "getInstancesDescription"));
  // Held by the English catalog alone.
  EXPECT_EQ(fr->Tr("mandatoryBYOIParamMissing"), CatalogText("en-US", "mandatoryBYOIParamMissing"));
  auto ca = NewTranslator("fr_CA");
  EXPECT_EQ(ca->Tr("getInstancesDescription"), CatalogText("en-US", "getInstancesDescription"));
}

TEST(Translator, FillsPlaceholders) {
  auto en = NewTranslator("");
  EXPECT_EQ(en->TrP("getIAMTokenFailed", "boom"), "Getting IAM token failed with: boom \n");
  // With no argument the placeholder becomes "<no value>". An argument for a text without a
  // placeholder is ignored. A named value missing from TrPs gets the same filler.
  EXPECT_EQ(en->Tr("getIAMTokenFailed"), "Getting IAM token failed with: <no value> \n");
  EXPECT_EQ(en->TrP("krestNamespace", "unused"), "Manage Kestrion Virtual Server service.");
  EXPECT_EQ(
      en->TrPs("NameNotUnique", {{"vsName", "vs1"}}),
      "VS name 'vs1' is ambiguous: more than one VS exist for the provided name: <no value>\n");
  EXPECT_EQ(en->Tr("no-such-identifier"), "");
}

}  // namespace
}  // namespace krest
