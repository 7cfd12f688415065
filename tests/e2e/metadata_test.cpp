// `krest SendMetadata` and the host configuration it reads first.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/e2e/support/run_path_support.h"

namespace krest::e2e {
namespace metadata_test {

std::unique_ptr<Platform> StartPlatform(const std::string& locale = "en_US") {
  PlatformOptions options;
  options.locale = locale;
  auto platform = Platform::Start(options);
  EXPECT_TRUE(platform.ok()) << platform.error().message();
  return platform.ok() ? std::move(platform.value()) : nullptr;
}

TEST(Metadata, OneCompactDocumentInTableOrder) {
  auto p = StartPlatform();
  ASSERT_TRUE(p);
  RunResult r = p->Run({"SendMetadata"});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  const OrderedJson expected = ExpectedMetadata("en-US");
  // Parsed with member order kept, so order, nulls and kinds all count.
  EXPECT_EQ(ParseOrdered(r.out), expected);
  // Compact, and nothing after the closing brace (not even a line end).
  EXPECT_EQ(r.out, CompactJson(expected));
  // Answering the metadata request talks to no service.
  EXPECT_TRUE(p->emu().Journal().empty());
}

// Every catalog's metadata, against files a reviewer can read. With
// KREST_UPDATE_GOLDEN=1 the test writes the files instead (then review the diff).
TEST(Metadata, EveryCatalogMatchesItsGoldenFile) {
  const std::pair<const char*, const char*> kCatalogs[] = {
      {"de_DE", "de-DE"},     {"en_US", "en-US"},    {"es_ES", "es-ES"}, {"fr_FR", "fr-FR"},
      {"it_IT", "it-IT"},     {"ja_JP", "ja-JP"},    {"ko_KR", "ko-KR"}, {"pt_BR", "pt-BR"},
      {"zh_Hans", "zh-Hans"}, {"zh_Hant", "zh-Hant"}};
  const char* update = std::getenv("KREST_UPDATE_GOLDEN");
  for (const auto& [locale, catalog] : kCatalogs) {
    SCOPED_TRACE(catalog);
    auto p = StartPlatform(locale);
    ASSERT_TRUE(p);
    RunResult r = p->Run({"SendMetadata"});
    ASSERT_EQ(r.status, 0);
    if (update != nullptr && std::string(update) == "1") {
      ASSERT_TRUE(WriteText(MetadataGoldenPath(catalog), ParseOrdered(r.out).dump(2) + "\n"));
      continue;
    }
    EXPECT_EQ(r.out, CompactJson(ExpectedMetadata(catalog)));
  }
}

TEST(Metadata, LocaleWithoutCatalogIsEnglish) {
  for (const char* locale : {"", "de", "de_AT"}) {
    SCOPED_TRACE(locale);
    auto p = StartPlatform(locale);
    ASSERT_TRUE(p);
    RunResult r = p->Run({"SendMetadata"});
    EXPECT_EQ(r.out, CompactJson(ExpectedMetadata("en-US")));
  }
}

TEST(Metadata, CreatesAMissingHostConfiguration) {
  auto p = StartPlatform();
  ASSERT_TRUE(p);
  const std::string dir = p->dir() + "/fresh/arvctl";
  RunResult r = p->Run({"SendMetadata"}, "", false, {{"ARVCTL_CONFIG_HOME", dir}});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  // No locale in the new file: English.
  EXPECT_EQ(r.out, CompactJson(ExpectedMetadata("en-US")));

  const std::string file = dir + "/config.json";
  EXPECT_EQ(FileMode(dir), 0700);
  EXPECT_EQ(FileMode(file), 0600);
  // Nothing else is left beside it (a temporary file of the atomic write).
  std::vector<std::string> entries;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    entries.push_back(e.path().filename().string());
  EXPECT_EQ(entries, std::vector<std::string>{"config.json"});

  const OrderedJson expected = {
      {"APIEndpoint", ""},
      {"ConsoleEndpoint", ""},
      {"CloudType", ""},
      {"CloudName", ""},
      {"Region", ""},
      {"RegionID", ""},
      {"IAMEndpoint", ""},
      {"IAMToken", ""},
      {"IAMRefreshToken", ""},
      {"Account", {{"GUID", ""}, {"Name", ""}, {"Owner", ""}}},
      {"ResourceGroup",
       {{"GUID", ""}, {"Name", ""}, {"State", ""}, {"Default", false}, {"QuotaID", ""}}},
      {"LoginAt", "0001-01-01T00:00:00Z"},
      {"CFEETargeted", false},
      {"CFEEEnvID", ""},
      {"PluginRepos", nullptr},
      {"SSLDisabled", false},
      {"Locale", ""},
      {"Trace", ""},
      {"ColorEnabled", ""},
      {"HTTPTimeout", 0},
      {"CLIInfoEndpoint", ""},
      {"CheckCLIVersionDisabled", false},
      {"UsageStatsDisabled", false},
      {"SDKVersion", ""},
      {"UpdateCheckInterval", 0},
      {"UpdateRetryCheckInterval", 0},
      {"UpdateNotificationInterval", 0},
  };
  const std::string text = ReadText(file);
  EXPECT_EQ(ParseOrdered(text), expected) << text;
  // Two spaces per level.
  EXPECT_EQ(text.rfind("{\n  \"APIEndpoint\": \"\",\n", 0), 0u) << text;
}

// Where the host configuration lives when ARVCTL_CONFIG_HOME is not set (an
// empty variable counts as unset).
TEST(Metadata, HostConfigurationDirectory) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;  // "@" stands for the test's directory
    const char* existing;                    // made before the run, or nullptr
    const char* created;
  };
  const std::vector<Case> cases = {
      {"home", {}, nullptr, "@/home/.zephra/config.json"},
      {"home with .arvctl", {}, "@/home/.arvctl", "@/home/.arvctl/config.json"},
      {"ARVCTL_HOME", {{"ARVCTL_HOME", "@/a"}}, nullptr, "@/a/.zephra/config.json"},
      {"ZEPHRA_HOME",
       {{"ARVCTL_HOME", ""}, {"ZEPHRA_HOME", "@/z"}},
       nullptr,
       "@/z/.zephra/config.json"},
      {"ARVCTL_HOME first",
       {{"ARVCTL_HOME", "@/a2"}, {"ZEPHRA_HOME", "@/z2"}},
       "@/a2/.arvctl",
       "@/a2/.arvctl/config.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto p = StartPlatform();
    ASSERT_TRUE(p);
    auto at = [&](std::string path) { return path.replace(0, 1, p->dir()); };
    std::map<std::string, std::string> env = {{"ARVCTL_CONFIG_HOME", ""}};
    for (const auto& [key, value] : c.env) env[key] = value.empty() ? value : at(value);
    if (c.existing != nullptr) std::filesystem::create_directories(at(c.existing));
    RunResult r = p->Run({"SendMetadata"}, "", false, env);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, CompactJson(ExpectedMetadata("en-US")));
    EXPECT_EQ(FileMode(at(c.created)), 0600);
    EXPECT_TRUE(ParseOrdered(ReadText(at(c.created))).is_object());
  }
}

TEST(Metadata, AnotherArgumentMakesItARunWithoutCommand) {
  auto p = StartPlatform();
  ASSERT_TRUE(p);
  const std::string old_refresh = ReadHostConfig(*p)["IAMRefreshToken"];
  RunResult r = p->Run({"SendMetadata", "x"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  // The run path was taken: the token was renewed, no service was called.
  EXPECT_NE(ReadHostConfig(*p)["IAMRefreshToken"], old_refresh);
  EXPECT_EQ(p->emu().Journal().size(), 1u);
  EXPECT_TRUE(p->ServiceRequests().empty());
}

// A host configuration that cannot be read is reported and left as it is,
// whether the plugin answers the metadata request or takes the run path.
TEST(Metadata, UnreadableHostConfigurationIsAConfigurationError) {
  const std::vector<std::string> contents = {"{not json", "", R"({"Locale": 5})", "[1, 2]"};
  const std::vector<std::vector<std::string>> arg_lists = {{"SendMetadata"}, {"instances"}};
  auto p = StartPlatform();
  ASSERT_TRUE(p);
  const std::string file = HostConfigPath(*p);
  for (const std::string& content : contents) {
    for (const auto& args : arg_lists) {
      SCOPED_TRACE("content " + content + ", command " + args[0]);
      ASSERT_TRUE(WriteText(file, content));
      RunResult r = p->Run(args);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.err.rfind("configuration error: ", 0), 0u) << r.err;
      EXPECT_NE(r.err.find(file), std::string::npos) << r.err;
      // One line, nothing else printed.
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
      EXPECT_EQ(ReadText(file), content);
    }
  }
  EXPECT_TRUE(p->emu().Journal().empty());
}

}  // namespace metadata_test
}  // namespace krest::e2e
