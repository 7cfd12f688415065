/*
 * Tests compareVersion and the PluginContext that createPluginContext builds from a core
 * configuration read through two disk persistors, with environment lookups going to an in-memory
 * map. NewContext writes the JSON config file first and then builds the reader and the context.
 * Errors the reader reports are collected in errors_, so a test can check that none arose. The
 * cases cover how the API endpoint is chosen from the SDK version recorded in the file,
 * environment overrides, session values passed through, and plugin configuration created only on
 * first write.
 */
#include "sdk/plugin/plugin_context.h"

#include <gtest/gtest.h>

#include <string>

#include "sdk/platform/files.h"
#include "unit/sdk/configuration/temp_dir.h"

namespace sdk::plugin {
namespace {

using testing_support::TempDir;
using testing_support::WriteAll;

// Each case gives only the expected sign of the result. Per the cases, a missing part counts as
// zero ("0.1" equals "0.1.0") and parts compare numerically ("0.10.0" > "0.9.9"). A non-numeric
// part compares like zero ("a.b" equals "0.0"), and a part too large for an integer ends up below
// 1.
TEST(CompareVersionTest, ComparesPartByPartAsIntegers) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  const Case cases[] = {
      {"0.4.0", "0.1.1", 1}, {"0.1.1", "0.1.1", 0},  {"0.1.0", "0.1.1", -1},
      {"", "0.1.1", -1},     {"1.0", "0.1.1", 1},    {"0.1.x", "0.1.1", -1},
      {"0.1", "0.1.0", 0},   {"0.10.0", "0.9.9", 1}, {"1.2.3.4", "1.2.3", 1},
      {"a.b", "0.0", 0},     {"-1", "0", -1},        {"99999999999999999999", "1", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    int got = compareVersion(c.a, c.b);
    // Normalises any magnitude to -1, 0 or 1. For example, 3 becomes 1 - 0 = 1 and -7 becomes 0 -
    // 1 = -1, so compareVersion may return any size of difference.
    EXPECT_EQ((got > 0) - (got < 0), c.sign);
  }
}

class PluginContextTest : public ::testing::Test {
 protected:
  std::string config_path() const { return tmp_ / "cfg/config.json"; }
  std::string plugin_dir() const { return tmp_ / "cfg/plugins/krest"; }

  // The file is written before the reader is built, so the reader sees this content. The second
  // persistor reads cfg/.cf/config.json, which a test may fill beforehand. options.env points at
  // env_, so variables a test sets later still reach the context.
  std::unique_ptr<PluginContext> NewContext(const std::string& config_json) {
    WriteAll(config_path(), config_json);
    auto reader = configuration::NewCoreConfigFromPersistor(
        configuration::DiskPersistor(tmp_ / "cfg/.cf/config.json"),
        configuration::DiskPersistor(config_path()),
        [this](const Error& e) { errors_.push_back(e); });
    ContextOptions options;
    options.env = &env_;
    return createPluginContext(plugin_dir(), std::move(reader), options);
  }

  TempDir tmp_;
  platform::MapEnvironment env_;
  std::vector<Error> errors_;
};

// The cases show the rule. When SDKVersion is at least 0.1.1, the context returns the plugin
// file's APIEndpoint. For "", "0.1.0" and "0.1.x", which all compare below 0.1.1, it returns the
// Target from the .cf file. HasAPIEndpoint is true either way.
TEST_F(PluginContextTest, APIEndpointDependsOnTheLibraryVersionThatWroteTheFile) {
  WriteAll(tmp_ / "cfg/.cf/config.json",
           R"({"ConfigVersion": 3, "Target": "https://api.cf.example"})");
  struct Case {
    const char* sdk_version;
    const char* endpoint;
  };
  const Case cases[] = {
      {"0.4.0", "https://api.example"},    {"", "https://api.cf.example"},
      {"0.1.0", "https://api.cf.example"}, {"0.1.1", "https://api.example"},
      {"1.0", "https://api.example"},      {"0.1.x", "https://api.cf.example"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sdk_version);
    auto context =
        NewContext(std::string(R"({"APIEndpoint": "https://api.example", "SDKVersion": ")") +
                   c.sdk_version + "\"}");
    EXPECT_EQ(context->APIEndpoint(), c.endpoint);
    EXPECT_TRUE(context->HasAPIEndpoint());
  }
  EXPECT_TRUE(errors_.empty());
}

// The variables are set after the context exists, so the overrides are read at each call and not
// captured when the context is made. Locale has no override here and comes from the file.
TEST_F(PluginContextTest, EnvironmentOverridesTraceAndColour) {
  auto context = NewContext(R"({"Trace": "false", "ColorEnabled": "true", "Locale": "de_DE"})");
  EXPECT_EQ(context->Trace(), "false");
  EXPECT_EQ(context->ColorEnabled(), "true");
  env_.Set("ARVCTL_TRACE", "true");
  env_.Set("ZEPHRA_COLOR", "false");
  EXPECT_EQ(context->Trace(), "true");
  EXPECT_EQ(context->ColorEnabled(), "false");
  env_.Set("ARVCTL_TRACE", "");
  EXPECT_EQ(context->Trace(), "false") << "an empty variable counts as unset";
  EXPECT_EQ(context->Locale(), "de_DE");
}

TEST_F(PluginContextTest, SessionValuesPassThrough) {
  auto context = NewContext(R"({"IAMToken": "Bearer abc", "IAMEndpoint": "https://iam.example",
    "Account": {"GUID": "g1", "Name": "Acme", "Owner": "o@example"}})");
  EXPECT_EQ(context->IAMToken(), "Bearer abc");
  EXPECT_EQ(context->IAMEndpoint(), "https://iam.example");
  EXPECT_EQ(context->CurrentAccount().GUID, "g1");
  EXPECT_EQ(context->CurrentAccount().Owner, "o@example");
  EXPECT_EQ(context->PluginDirectory(), plugin_dir());
}

// PluginConfig().Set returns a falsy value on success. It creates the plugin directory and writes
// config.json with two-space indentation.
TEST_F(PluginContextTest, PluginConfigurationLivesInThePluginDirectory) {
  auto context = NewContext("{}");
  EXPECT_FALSE(platform::FileExists(plugin_dir())) << "no file is read when the context is made";
  EXPECT_FALSE(context->PluginConfig().Set("broker_url", "https://b.example"));
  EXPECT_EQ(testing_support::ReadAll(plugin_dir() + "/config.json"),
            "{\n  \"broker_url\": \"https://b.example\"\n}");
}

}  // namespace
}  // namespace sdk::plugin
