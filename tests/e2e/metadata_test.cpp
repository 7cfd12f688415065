// `krest SendMetadata` and the host configuration it reads first.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/e2e/support/run_path_support.h"

namespace krest::e2e {
namespace {

// The English texts of the metadata, written out here rather than read from
// the catalog, so that a changed catalog text is noticed.
const std::map<std::string, std::string> kEnglish = {
    {"krestNamespace", "Manage Kestrion Virtual Server service."},
    {"createInstanceCommandDescription", "Create a new Kestrion Virtual Server instance."},
    {"createInstanceCommandUsage",
     "\n\t NAME The name of your Kestrion Virtual Server instance.\n\t PLAN The pricing plan ID or "
     "plan name for your Kestrion Virtual Server instance, for example the plan name starter-k or "
     "the correpsponding plan ID 5f2c9d71-08ab-4c3e-9a62-d47e1b0c8f93. To list all plans and IDs, "
     "run the 'arvctl catalog service krest' command.\n\tLOCATION The location ID to deploy your "
     "Kestrion Virtual Server instance to. To list available locations, run the 'arvctl catalog "
     "service krest' command."},
    {"instanceDetailsDescription", "Display the details of a Kestrion Virtual Server instance."},
    {"usageInstance",
     "\n\t CRN The CRN (Cloud Resource Name) that uniquely identifies the Kestrion Virtual Server "
     "instance for which details are to be shown.\n\t NAME The name of your Kestrion Virtual "
     "Server instance."},
    {"getInstancesDescription",
     "Display all Kestrion Virtual Server instances for the current account."},
    {"deleteInstanceDescription", "Delete a Kestrion Virtual Server instance."},
    {"deleteInstanceUsage",
     "\n\t CRN The CRN (Cloud Resource Name) that uniquely identifies the Kestrion Virtual Server "
     "instance to be deleted.\n\t NAME The name of your Kestrion Virtual Server instance."},
    {"updateInstanceCommandDescription", "Update a Kestrion Virtual Server instance."},
    {"updateInstanceCommandUsage",
     "\n\t CRN The CRN (Cloud Resource Name) that uniquely identifies the Kestrion Virtual Server "
     "instance to be updated.\n\t NAME The name of your Kestrion Virtual Server instance."},
    {"createRegistrationCommandDescription", "Create a registration file."},
    {"regKeyCreateCommandDescription",
     "Create a gpg registration key. The resulting output files are required inputs for the 'krest "
     "registration-create' command."},
    {"regKeyCreateCommandUsage",
     "\n\t ID The user ID to set for the gpg registration key. Must be valid ASCII and may contain "
     "lowercase and uppercase letters, digits, and underscores."},
    {"jsonDescription", "Format output in JSON if value is 'json'"},
    {"flagSshDesc",
     "Public half of the SSH key to access the virtual server later. '--ssh' or '--ssh-path' is "
     "required when using an Arvenna-provided image."},
    {"flagSshPathDesc",
     "File path to the file containing the public half of the SSH key to access the virtual server "
     "later. '--ssh' or '--ssh-path' is required when using an Arvenna-provided image."},
    {"flagRdDesc",
     "The encrypted and signed registration definition used for BYOI (bring-your-own-image). "
     "'--rd' or '--rd-path' is required when using a self-provided image."},
    {"flagRdPathDesc",
     "File path to the file containing the encrypted and signed registration definition used for "
     "BYOI (bring-your-own-image). '--rd' or '--rd-path' is required when using a self-provided "
     "image."},
    {"flagImgTagDesc",
     "The image tag of your own virtual server image (BYOI). '-i' is required when using a "
     "self-provided image."},
    {"flagTagDesc", "Use tags to organize your resources. Tags are visible account-wide."},
    {"flagResGrpIdDesc",
     "The resource group to which your Kestrion Virtual Server instance belongs for access control "
     "and billing purposes. If left, the default is used."},
    {"flagEnvDesc",
     "Specify environment variables when using a self-provided image. They need to be specified in "
     "your registration definition first. You can set one or more environment variables as key "
     "value pairs by using the '-e' flag e.g. -e k1=v1 -e k2=v2 -e k3=v3."},
    {"flagOutboundOnlyDesc",
     "If this parameter is set, only outbound connections will be allowed from your Kestrion "
     "Virtual Server instance. You can use the internal IP address to connect to this virtual "
     "server from other virtual servers created by the same Arvenna Cloud account in the same "
     "region."},
    {"flagForceDesc",
     "Forces the deletion of the Kestrion Virtual Server instance without prompting for "
     "confirmation"},
    {"flagRdDescOptional",
     "The encrypted and signed registration definition used for BYOI (bring-your-own-image). "
     "'--rd' or '--rd-path' is optional when updating a self-provided image."},
    {"flagRdPathDescOptional",
     "File path to the file containing the encrypted and signed registration definition used for "
     "BYOI (bring-your-own-image). '--rd' or '--rd-path' is optional when updating a self-provided "
     "image."},
    {"updateForceDesc",
     "Forces the update of the Kestrion Virtual Server instance without prompting for "
     "confirmation."},
    {"flagRepoNameDesc", "Fully qualified name for the repository."},
    {"flagUserNameDesc",
     "Username for the login on the container repository. Can be any string between 4 and 30 "
     "characters."},
    {"flagPasswdFileDesc", "The path for the file containing the container repository password."},
    {"flagNoAuthDesc",
     "This parameter must be set if the image does not require authorization to download. In this "
     "case you don't need to provide cr-username and cr-pwd-path parameters. If you do, these "
     "parameters will be ignored."},
    {"flagAllowedEnvKeysDesc",
     "Specifies allowed environment variable keys as comma separated list. The keys should be "
     "strings between 1 and 64 characters long."},
    {"flagNoEnvDesc",
     "If the image does not require any allowed environment variables, this parameter can be set. "
     "In this case you don't need to provide the allowed-env-keys parameter. If you do, it will be "
     "ignored."},
    {"flagImageKeyIdDesc",
     "The ID of the root key, that was used to sign the image. Must be 64 characters long."},
    {"flagImageKeyPublicDesc",
     "The public part of the key that was used to sign the image. Should be at least 20 characters "
     "long and base64 encoded."},
    {"flagPublicKeyPathDesc", "The path for the public key from the registration key pair."},
    {"flagPrivateKeyPathDesc", "The path for the private key from the registration key pair."},
    {"flagPassPhraseDesc",
     "The path for the gpg pass phrase used for the private part of the registration key."},
    {"flagRegKeyPasswdFileDesc",
     "The path for the file containing the passphrase that is being used for the registration "
     "key."},
    {"flagRegKeyVerboseDesc", "Set to true for verbose output"},
};

std::string English(const std::string& id) {
  auto it = kEnglish.find(id);
  return it != kEnglish.end() ? it->second : "<no English text for " + id + ">";
}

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
  const OrderedJson expected = ExpectedMetadata(English);
  // Parsed with member order kept, so order, nulls and kinds all count.
  EXPECT_EQ(ParseOrdered(r.out), expected);
  // Compact, and nothing after the closing brace (not even a line end).
  EXPECT_EQ(r.out, CompactJson(expected));
  // Answering the metadata request talks to no service.
  EXPECT_TRUE(p->emu().Journal().empty());
}

TEST(Metadata, LocaleWithoutCatalogIsEnglish) {
  for (const char* locale : {"", "de", "de_AT"}) {
    SCOPED_TRACE(locale);
    auto p = StartPlatform(locale);
    ASSERT_TRUE(p);
    RunResult r = p->Run({"SendMetadata"});
    EXPECT_EQ(r.out, CompactJson(ExpectedMetadata(English)));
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
  EXPECT_EQ(r.out, CompactJson(ExpectedMetadata(English)));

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
    EXPECT_EQ(r.out, CompactJson(ExpectedMetadata(English)));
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

}  // namespace
}  // namespace krest::e2e
