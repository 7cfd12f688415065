// The host locale decides the language of the plugin's texts (exact locale)
// and of the host-integration library's texts (language match); expected
// texts are read from the catalogs in the source tree.
#include <gtest/gtest.h>

#include "tests/e2e/support/run_path_support.h"

namespace krest::e2e {
namespace locale_test {

struct LocaleCase {
  const char* locale;
  const char* plugin_catalog;
  const char* host_catalog;
};

const LocaleCase kCases[] = {
    {"de_DE", "de-DE", "de_DE"},
    {"DE_de", "de-DE", "de_DE"},
    {"fr_FR", "fr-FR", "fr_FR"},
    // Region without a plugin catalog: plugin texts in English, host texts by
    // language.
    {"fr_CA", "en-US", "fr_FR"},
    {"de_AT", "en-US", "de_DE"},
    {"zh_TW", "en-US", "zh_Hant"},
    {"zh_Hans", "zh-Hans", "zh_Hans"},
};

std::string Name(const LocaleCase& c) { return c.locale; }

std::unique_ptr<Platform> StartWithLocale(const std::string& locale) {
  PlatformOptions options;
  options.locale = locale;
  auto platform = Platform::Start(options);
  EXPECT_TRUE(platform.ok()) << platform.error().message();
  return platform.ok() ? std::move(platform.value()) : nullptr;
}

TEST(Locales, CatalogsUnderTestAreTranslated) {
  // Without this the cases below could pass on catalogs that are copies of
  // English.
  const TextOf english = PluginCatalog("en-US");
  for (const char* name : {"de-DE", "fr-FR", "zh-Hans"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(PluginCatalog(name)("krestNamespace"), english("krestNamespace"));
    EXPECT_NE(PluginCatalog(name)("getIAMTokenFailed"), english("getIAMTokenFailed"));
  }
  for (const char* name : {"de_DE", "fr_FR", "zh_Hant", "zh_Hans"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(HostCatalog(name)("FAILED"), "FAILED");
  }
}

TEST(Locales, MetadataFollowsThePluginCatalog) {
  for (const LocaleCase& c : kCases) {
    SCOPED_TRACE(Name(c));
    auto p = StartWithLocale(c.locale);
    ASSERT_TRUE(p);
    RunResult r = p->Run({"SendMetadata"});
    EXPECT_EQ(r.err, "");
    // Descriptions and usage explanations translated, usage lines and flag
    // names never.
    EXPECT_EQ(r.out, CompactJson(ExpectedMetadata(c.plugin_catalog)));
  }
}

TEST(Locales, FailureReportsMixBothCatalogs) {
  for (const LocaleCase& c : kCases) {
    SCOPED_TRACE(Name(c));
    const TextOf plugin = PluginCatalog(c.plugin_catalog);
    const TextOf host = HostCatalog(c.host_catalog);
    auto p = StartWithLocale(c.locale);
    ASSERT_TRUE(p);

    // A usage error: plugin texts around the cause, and the stand-in's help
    // in the same language.
    const std::string help = StandInHelp(*p, "instances");
    EXPECT_NE(help.find(plugin("getInstancesDescription")), std::string::npos) << help;
    RunResult r = p->Run({"instances", "extra"});
    const std::string cause = Fill(plugin("unsupportedParameters"), {{"p1", "[extra]"}});
    EXPECT_EQ(r.err, FailedBlock(host("FAILED"),
                                 Fill(plugin("incorrectUsage"), {{"p1", "instances"}}) +
                                     Fill(plugin("errorCause"), {{"p1", cause}}) + "\n\n" + help));
    EXPECT_EQ(r.status, 1);

    // A refused renewal: the identity service's complaint comes through the
    // host catalog, the report around it from the plugin's.
    EditHostConfig(*p, [](OrderedJson& config) { config["IAMRefreshToken"] = ""; });
    r = p->Run({"instances"});
    const std::string refusal =
        host("Invalid token: ") + "The refresh token is missing or malformed.";
    EXPECT_EQ(r.err,
              FailedBlock(host("FAILED"), Fill(plugin("getIAMTokenFailed"), {{"p1", refusal}})));
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, 1);
  }
}

}  // namespace locale_test
}  // namespace krest::e2e
