/*
 * Checks the translation layer: Tfunc chooses a catalog from a list of locale names, T renders a
 * message by id through the current function, SetT replaces that function, and Asset returns
 * embedded resources. Expected translations are read directly from the catalog files in the source
 * tree, so the tests follow whatever those files hold.
 */
#include "sdk/i18n/i18n.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "sdk/base/json.h"

namespace sdk::i18n {
namespace {

std::string SourceDir() {
  const char* dir = std::getenv("KREST_SOURCE_DIR");
  // A set, non-empty KREST_SOURCE_DIR takes precedence over the built-in default path.
  return dir && *dir ? dir : KREST_SOURCE_DIR_DEFAULT;
}

// The translation of `id` in a host catalog of the source tree.
std::string CatalogText(const std::string& file, const std::string& id) {
  std::ifstream in(SourceDir() + "/src/sdk/i18n/resources/" + file + ".all.json");
  std::stringstream ss;
  ss << in.rdbuf();
  auto catalog = json::Parse(ss.str());
  // A catalog is a JSON array of objects with "id" and "translation"; an id that is absent gives
  // "".
  for (const auto& e : catalog.value())
    if (e["id"] == id) return e["translation"];
  return "";
}

TEST(Tfunc, ChoosesTheCatalogByLanguageTags) {
  struct {
    std::vector<std::string> locales;
    const char* file;
  } cases[] = {
      {{"de_DE"}, "de_DE"},         {{"de_AT"}, "de_DE"},   {{"de_DE.UTF-8"}, "de_DE"},
      {{"fr_CA"}, "fr_FR"},         {{"zh_CN"}, "zh_Hans"}, {{"zh_TW"}, "zh_Hant"},
      {{"zh-hans-cn"}, "zh_Hans"},  {{"zh_HK"}, "zh_Hant"}, {{""}, "en_US"},
      {{"en_US"}, "en_US"},         {{"xx_YY"}, "en_US"},   {{"", "ja_JP"}, "ja_JP"},
      {{"C.UTF-8", "ko"}, "ko_KR"}, {{"pt_BR"}, "pt_BR"},   {{"it"}, "it_IT"},
  };
  for (const auto& c : cases) {
    auto f = Tfunc(c.locales);
    EXPECT_EQ(f("FAILED", {}), CatalogText(c.file, "FAILED")) << c.locales.back();
  }
}

TEST(T, RendersPlaceholdersAndReturnsUnknownIdentifiersUnchanged) {
  EXPECT_EQ(T("Please enter a number between 1 to {{.Count}}.", {{"Count", 2}}),
            "Please enter a number between 1 to 2.");
  // An id missing from the catalog comes back verbatim, with its placeholder left unrendered.
  EXPECT_EQ(T("no such text {{.x}}"), "no such text {{.x}}");
}

TEST(T, SwitchesOnceSet) {
  SetT(Tfunc({"fr_FR"}));
  EXPECT_EQ(T("OK"), CatalogText("fr_FR", "OK"));
  // SetT changes process-wide state, so the test ends by switching back to en_US, where "OK" comes
  // back unchanged.
  SetT(Tfunc({"en_US"}));
  EXPECT_EQ(T("OK"), "OK");
}

TEST(Asset, DecompressesHostCatalogsAndNormalisesSeparators) {
  // Backslashes in the name are accepted; the message for a missing asset names the path with "/".
  auto a = Asset("i18n\\resources\\en_US.all.json");
  ASSERT_TRUE(a.ok());
  EXPECT_TRUE(json::Parse(a.value()).ok());
  auto missing = Asset("i18n/resources/xx.json");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), "Asset i18n/resources/xx.json not found");
}

}  // namespace
}  // namespace sdk::i18n
