#include "plugin/utils/registration_helper.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace krest {
namespace {

namespace fs = std::filesystem;

const std::string kArmorHeader = "-----BEGIN PGP PUBLIC KEY BLOCK-----";

class RegistrationHelperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/krest-reghelper-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Write(const std::string& name, const std::string& content) {
    std::string path = dir_ + "/" + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  std::string Text(std::string_view id) const { return tr_->Tr(id); }
  static std::string MessageOf(const sdk::Status& s) { return s ? s->message() : "<ok>"; }

  std::unique_ptr<Translator> tr_ = NewTranslator("en_US");
  sdk::platform::MapEnvironment env_{{{"KREST_REGISTRY_DOMAIN", "cr.example"}}};
  std::unique_ptr<RegistrationHelper> helper_ = NewRegistrationHelper(*tr_, env_);
  std::string dir_;
};

TEST_F(RegistrationHelperTest, RepositoryNames) {
  const std::string ns4 = "abcd", repo255(255, 'r');
  struct Case {
    std::string name;
    bool ok;
  };
  const Case cases[] = {
      {"docker.io/krestdemo/webapp", true},
      {"us.cr.example/my_ns-1/app", true},
      {"jp.cr.example/" + ns4 + "/ab", true},  // shortest namespace and repository
      {"au.cr.example/" + std::string(30, 'n') + "/" + repo255, true},
      {"de.cr.example/abcd/ab", true},
      {"uk.cr.example/abcd/ab", true},
      {"docker.io/krestdemo/webapp:latest", false},  // a tag
      {"docker.io/krestdemo/webapp@sha256:aa", false},
      {"docker.io/KrestDemo/webapp", false},
      {"docker.io/abc/webapp", false},  // namespace of 3
      {"docker.io/abcd/a", false},      // repository of 1
      {"au.cr.example/" + std::string(31, 'n') + "/ab", false},
      {"au.cr.example/abcd/" + repo255 + "r", false},
      {"fr.cr.example/abcd/ab", false},                // no such region
      {"usxcr.example/abcd/ab", false},                // the dots are literal
      {"us.registry.arvenna.example/abcd/ab", false},  // the built-in domain is replaced
      {"quay.example/abcd/ab", false},
      {"docker.io/abcd/ab/c", false},
      {"docker.io/abcd/ab\n", false},
      {"", false},
  };
  for (const auto& c : cases) {
    auto s = helper_->ValidateRepoName(c.name);
    EXPECT_EQ(!s.has_value(), c.ok) << c.name;
    if (s) {
      EXPECT_EQ(s->message(), Text("invalidRepoName"));
    }
  }
}

TEST_F(RegistrationHelperTest, RegistryDomainFallsBackToTheBuildSettingWhenUnsetOrEmpty) {
  sdk::platform::MapEnvironment empty{{{"KREST_REGISTRY_DOMAIN", ""}}};
  RegistryHosts hosts = RegistryHostsFrom(empty);
  EXPECT_EQ(hosts.docker_hub, "docker.io");
  ASSERT_EQ(hosts.regional.size(), 5u);
  EXPECT_EQ(hosts.regional[0], "jp.registry.arvenna.example");
  EXPECT_EQ(hosts.regional[4], "us.registry.arvenna.example");
  EXPECT_EQ(RegistryHostsFrom(sdk::platform::MapEnvironment()).regional, hosts.regional);
}

TEST_F(RegistrationHelperTest, PatternChecks) {
  const std::string hex64(64, 'a');
  struct Case {
    const char* what;
    sdk::Status (RegistrationHelper::*check)(const std::string&) const;
    std::string input;
    const char* error_id;  // nullptr: passes
  };
  const Case cases[] = {
      {"user of 4", &RegistrationHelper::ValidateUserName, "ab12", nullptr},
      {"user of 30", &RegistrationHelper::ValidateUserName, std::string(30, 'u'), nullptr},
      {"user of 31", &RegistrationHelper::ValidateUserName, std::string(31, 'u'),
       "invalidUserName"},
      {"user of 3", &RegistrationHelper::ValidateUserName, "ab1", "invalidUserName"},
      {"user upper", &RegistrationHelper::ValidateUserName, "Abcd", "invalidUserName"},
      {"user underscore", &RegistrationHelper::ValidateUserName, "ab_cd", "invalidUserName"},
      {"password of 6", &RegistrationHelper::ValidatePassword, "123456", nullptr},
      {"password of 128", &RegistrationHelper::ValidatePassword, std::string(128, 'p'), nullptr},
      {"password of 5", &RegistrationHelper::ValidatePassword, "12345", "invalidPassword"},
      {"password of 129", &RegistrationHelper::ValidatePassword, std::string(129, 'p'),
       "invalidPassword"},
      {"key id", &RegistrationHelper::ValidateImageKeyID, "0123456789abcdef" + hex64.substr(16),
       nullptr},
      {"key id upper", &RegistrationHelper::ValidateImageKeyID, "A" + hex64.substr(1),
       "invalidImageKeyID"},
      {"key id of 63", &RegistrationHelper::ValidateImageKeyID, hex64.substr(1),
       "invalidImageKeyID"},
      {"key id of 65", &RegistrationHelper::ValidateImageKeyID, hex64 + "a", "invalidImageKeyID"},
      {"private key", &RegistrationHelper::ValidatePrivateKey, "x", nullptr},
      {"empty private key", &RegistrationHelper::ValidatePrivateKey, "", "invalidPrivateKey"},
  };
  for (const auto& c : cases) {
    auto s = (helper_.get()->*c.check)(c.input);
    EXPECT_EQ(MessageOf(s), c.error_id ? Text(c.error_id) : "<ok>") << c.what;
  }
}

TEST_F(RegistrationHelperTest, EnvironmentKeyLists) {
  struct Case {
    std::string list;
    std::string failing;  // "<ok>" when the list passes
  };
  const Case cases[] = {
      {"A, B_1 ,c", "<ok>"},
      {"\tA\u00a0,b", "<ok>"},  // Unicode spaces are trimmed too
      {std::string(64, 'k'), "<ok>"},
      {std::string(65, 'k'), std::string(65, 'k')},
      {"A,,B", ""},
      {"", ""},
      {"A,", ""},
      {"ok, A-B ,C-D", "A-B"},  // the first failing element, trimmed
      {"A B", "A B"},
  };
  for (const auto& c : cases) {
    auto s = helper_->ValidateEnvKeysInput(c.list);
    EXPECT_EQ(MessageOf(s), c.failing == "<ok>" ? "<ok>" : tr_->TrP("invalidEnvConfig", c.failing))
        << c.list;
  }
  EXPECT_TRUE(helper_->ValidateEnvKey("RUNQ_MEM"));
  EXPECT_FALSE(helper_->ValidateEnvKey(" A"));
}

TEST_F(RegistrationHelperTest, ImagePublicKey) {
  struct Case {
    std::string key;
    std::string message;
  };
  const Case cases[] = {
      {std::string(20, 'A'), "<ok>"},
      {"QUJD" + std::string(16, 'A') + "\n", "<ok>"},  // a file's line break
      {std::string(40960, 'A'), "<ok>"},
      {std::string(19, 'A'), Text("invalidImagePublicKey")},
      {std::string(40961, 'A'), Text("invalidImagePublicKey")},
      // Length first: a short key with a bad byte names the length.
      {"***", Text("invalidImagePublicKey")},
      {"QUJDREVG"
       "QUJD*EVG"
       "QUJDREVG",
       "illegal base64 data at input byte 12"},
      {std::string(21, 'A'), "illegal base64 data at input byte 20"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MessageOf(helper_->ValidateImageKeyPublic(c.key)), c.message) << c.key.size();
  }
}

TEST_F(RegistrationHelperTest, RegistrationPublicKey) {
  const std::string body(100, 'x');
  struct Case {
    const char* what;
    std::string key;
    bool ok;
  };
  const Case cases[] = {
      {"armoured", kArmorHeader + "\n" + body, true},
      {"90 bytes", kArmorHeader + std::string(90 - kArmorHeader.size(), 'x'), true},
      {"89 bytes", kArmorHeader + std::string(89 - kArmorHeader.size(), 'x'), false},
      {"40960 bytes", kArmorHeader + std::string(40960 - kArmorHeader.size(), 'x'), true},
      {"40961 bytes", kArmorHeader + std::string(40961 - kArmorHeader.size(), 'x'), false},
      {"blank line first", "\n" + kArmorHeader + "\n" + body, false},
      {"lower case", "-----begin pgp public key block-----\n" + body, false},
      {"private block", "-----BEGIN PGP PRIVATE KEY BLOCK-----\n" + body, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MessageOf(helper_->ValidatePublicKey(c.key)),
              c.ok ? "<ok>" : Text("invalidPublicKey"))
        << c.what;
  }
}

TEST_F(RegistrationHelperTest, FileReadersKeepTheContentByteForByte) {
  std::string pw = Write("pw", "12345\n");
  auto read = helper_->RetrievePassword(pw);
  ASSERT_TRUE(read.ok()) << read.error().message();
  EXPECT_EQ(*read, "12345\n");
  EXPECT_EQ(MessageOf(helper_->ValidatePasswordFile(Write("long", std::string(129, 'p')))),
            Text("invalidPassword"));

  std::string pub = Write("pub", kArmorHeader + "\n" + std::string(100, 'x') + "\n");
  EXPECT_EQ(*helper_->RetrievePublicKey(pub), kArmorHeader + "\n" + std::string(100, 'x') + "\n");
  EXPECT_EQ(MessageOf(helper_->ValidatePublicKeyFile(Write("short", kArmorHeader))),
            Text("invalidPublicKey"));

  std::string image = Write("image", "QUJDREVG\r\nQUJDREVGQUJD\n");
  EXPECT_EQ(*helper_->RetrieveImageKeyPublic(image), "QUJDREVG\r\nQUJDREVGQUJD\n");

  EXPECT_EQ(MessageOf(helper_->ValidatePrivateKeyFile(Write("empty", ""))),
            Text("invalidPrivateKey"));
  EXPECT_EQ(*helper_->RetrievePrivateKey(Write("priv", "k")), "k");

  // The path is cleaned before it is opened.
  EXPECT_EQ(*helper_->RetrievePrivateKey(dir_ + "//sub/../././priv"), "k");
}

TEST_F(RegistrationHelperTest, ReadErrorsPassUnchangedExceptForThePassPhrase) {
  const std::string missing = dir_ + "/missing";
  using Reader = sdk::Result<std::string> (RegistrationHelper::*)(const std::string&) const;
  for (Reader read :
       {&RegistrationHelper::RetrievePassword, &RegistrationHelper::RetrievePublicKey,
        &RegistrationHelper::RetrievePrivateKey, &RegistrationHelper::RetrieveImageKeyPublic}) {
    auto r = (helper_.get()->*read)(missing);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message(), "open " + missing + ": No such file or directory");
  }
  EXPECT_EQ(MessageOf(helper_->ValidatePassPhraseFile(missing)),
            tr_->TrP("invalidPassPhrase", "open " + missing + ": No such file or directory"));
  // An empty path passes without touching the file system; the content is not examined.
  EXPECT_EQ(MessageOf(helper_->ValidatePassPhraseFile("")), "<ok>");
  EXPECT_EQ(MessageOf(helper_->ValidatePassPhraseFile(Write("pp", "x"))), "<ok>");
}

TEST_F(RegistrationHelperTest, FileExistsIsFalseForDirectoriesAndAbsentEntries) {
  EXPECT_TRUE(FileExists(Write("f", "")));
  EXPECT_FALSE(FileExists(dir_));
  EXPECT_FALSE(FileExists(dir_ + "/absent"));
  EXPECT_FALSE(FileExists(dir_ + "/f/below-a-file"));
}

TEST(CleanPath, Lexical) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "."},          {"a//b", "a/b"},       {"./a/./b/", "a/b"}, {"a/../b", "b"},
      {"../a", "../a"},   {"a/../../b", "../b"}, {"/../a", "/a"},     {"/", "/"},
      {"a/b/../..", "."}, {"//x", "/x"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(CleanPath(in), out) << in;
}

}  // namespace
}  // namespace krest
