// `krest registration-create` against the platform emulator's registry trust
// and token services; what it writes is decrypted and checked by the real gpg
// with the development service key.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/e2e/support/plugin_run.h"
#include "tests/e2e/support/run_path_support.h"
#include "tests/support/gpg_home.h"
#include "tools/emulator/default_fixture.h"

namespace krest::e2e {
namespace registration_create_test {

using krest::testing::FixturePath;
using krest::testing::GpgHome;

const std::string kFile = "registration.json.asc";
const std::string kImageKeyID = "5b1c0e3f9a7d2c4e6f8091a2b3c4d5e6f708192a3b4c5d6e7f8091a2b3c4d5e6";
const std::string kImageKeyPublic = "SU1BR0UtS0VZLVBVQkxJQy1QQVJU\n";
// The root keys of the default fixture's repositories.
const std::string kWebappRootID =
    "76c8b17d9e6b73d7d161e101068b500e45c6a15b86516fb9c31788e6a668a3b6";
const std::string kToolsRootID = "1997bdcf5a70d0daa92e9961ef656f0dde48cb15c804dd42be21a730c9d74a0a";
const std::string kApiRootID = "c3fac9d92ba75cdfdc85da0f67affe13797b16a1ce19dd11a859d8031fc839c0";
const std::vector<std::string> kReserved = {
    "RUNQ_ROOTDISK", "RUNQ_RUNQENV", "RUNQ_SYSTEMD", "IMAGE_TAG", "REGION", "PHASE",
    "LPAR_NAME",     "CPC",          "RUNQ_CPU",     "RUNQ_MEM",  "POD"};

nlohmann::json DefaultFixture() { return nlohmann::json::parse(emulator::DefaultFixtureJson()); }

std::string RootPublicKey(const std::string& repository, const std::string& id) {
  const nlohmann::json fixture = DefaultFixture();
  for (const auto& repo : fixture["registry"]["repositories"]) {
    if (repo["name"] != repository) continue;
    for (const auto& key : repo["keys"]) {
      if (key["id"] == id) return key["public"];
    }
  }
  return "";
}

std::string Msg(const std::string& id) { return PluginCatalog("en-US")(id); }
std::string Msg(const std::string& id, const std::string& p1) {
  return Fill(PluginCatalog("en-US")(id), {{"p1", p1}});
}

class RegistrationCreate : public ::testing::Test {
 protected:
  void SetUp() override { Start({}); }

  void Start(const PlatformOptions& options) {
    p_.reset();
    auto started = Platform::Start(options);
    ASSERT_TRUE(started.ok()) << started.error().message();
    p_ = std::move(started.value());
    files_ = p_->dir() + "/inputs";
    std::filesystem::create_directories(files_);
    public_key_ = FixturePath("registration-key.public.asc");
    private_key_ = FixturePath("registration-key.private.asc");
    pass_phrase_ = FixturePath("registration-key.passphrase");
    image_key_ = Input("image.pub", kImageKeyPublic);
  }

  std::string Input(const std::string& name, const std::string& content) {
    std::string path = files_ + "/" + name;
    WriteText(path, content);
    return path;
  }
  std::string Work(const std::string& name = kFile) const { return p_->dir() + "/work/" + name; }

  std::vector<std::string> KeyOptions() const {
    return {"--registration-key-public-path",  public_key_,
            "--registration-key-private-path", private_key_,
            "--gpg-passphrase-path",           pass_phrase_};
  }
  std::vector<std::string> Args(std::vector<std::string> options, bool with_keys = true) const {
    options.insert(options.begin(), "registration-create");
    if (with_keys) {
      auto keys = KeyOptions();
      options.insert(options.end(), keys.begin(), keys.end());
    }
    return options;
  }

  // The registration file decrypted by gpg with the service's key; its
  // signature must verify against the registration public key.
  OrderedJson Decrypted() {
    GpgHome gpg;
    EXPECT_TRUE(gpg.Import(FixturePath("service-dev.private.asc")));
    EXPECT_TRUE(gpg.Import(public_key_));
    auto d = gpg.Decrypt(ReadText(Work()), FixturePath("service-dev.passphrase"));
    EXPECT_TRUE(d.ok) << d.diagnostics;
    EXPECT_NE(d.Status("GOODSIG").find("regfixture"), std::string::npos) << d.diagnostics;
    EXPECT_EQ(d.Count("ENC_TO"), 1);
    plaintext_ = d.plaintext;
    return ParseOrdered(d.plaintext);
  }

  std::vector<emulator::RecordedRequest> TrustRequests() const {
    std::vector<emulator::RecordedRequest> out;
    for (auto& r : p_->ServiceRequests()) {
      if (r.path == "/token" || r.path.find("/_trust/") != std::string::npos) out.push_back(r);
    }
    return out;
  }

  std::string Success(const std::string& command) const {
    return "OK\n" + Msg("registrationCreated", kFile) + "\n" +
           Msg("registrationFullCommand", command) + "\n";
  }

  std::unique_ptr<Platform> p_;
  std::string files_, public_key_, private_key_, pass_phrase_, image_key_;
  std::string plaintext_;
};

TEST_F(RegistrationCreate, AllOptionsNoPromptNoTrustRequest) {
  const std::string pw = Input("pw", "ignored-pass");
  RunResult r =
      p_->Run(Args({"--repository-name", "docker.io/krestdemo/webapp", "--cr-username", "ignored",
                    "--cr-pwd-path", pw, "--no-auth", "--allowed-env-keys", "IGNORED", "--no-env",
                    "--image-key-id", kImageKeyID, "--image-key-public-path", image_key_}));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, Success("arvctl krest registration-create "
                           "--repository-name=docker.io/krestdemo/webapp --no-auth --no-env "
                           "--image-key-id=" +
                           kImageKeyID + " --image-key-public-path=" + image_key_ +
                           " --registration-key-public-path=" + public_key_ +
                           " --registration-key-private-path=" + private_key_ +
                           " --gpg-passphrase-path=" + pass_phrase_));
  EXPECT_TRUE(TrustRequests().empty());
  EXPECT_EQ(FileMode(Work()), 0644);
  EXPECT_EQ(ReadText(Work()).rfind("-----BEGIN PGP MESSAGE-----\n", 0), 0u);

  OrderedJson expected;
  expected["repository_name"] = "docker.io/krestdemo/webapp";
  expected["docker_username"] = "";
  expected["docker_password"] = "";
  expected["envs_whitelist"] = kReserved;
  expected["public_key_id"] = kImageKeyID;
  expected["public_key"] = kImageKeyPublic;
  expected["vendor_key"] = ReadText(public_key_);
  EXPECT_EQ(Decrypted(), expected);
  // Two-space indentation, no line break after the closing brace.
  EXPECT_EQ(plaintext_, expected.dump(2));
}

TEST_F(RegistrationCreate, DockerHubDetectionSendsBasicCredentialsOnlyToTheTokenService) {
  const std::string pw = Input("pw", "kr3st-demo-pass");
  RunResult r =
      p_->Run(Args({"--repository-name=docker.io/krestdemo/webapp", "--cr-username=krestdemo",
                    "--cr-pwd-path=" + pw, "--allowed-env-keys=A, B_1 ,RUNQ_MEM"}));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, Success("arvctl krest registration-create "
                           "--repository-name=docker.io/krestdemo/webapp --cr-username=krestdemo "
                           "--cr-pwd-path=" +
                           pw + " --allowed-env-keys=\"A, B_1 ,RUNQ_MEM\"" +
                           " --registration-key-public-path=" + public_key_ +
                           " --registration-key-private-path=" + private_key_ +
                           " --gpg-passphrase-path=" + pass_phrase_));

  auto requests = TrustRequests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].path, "/v2/docker.io/krestdemo/webapp/_trust/tuf/root.json");
  EXPECT_EQ(HeaderOf(requests[0], "Authorization"), "");
  EXPECT_EQ(requests[1].path, "/token");
  EXPECT_EQ(HeaderOf(requests[1], "Authorization"), "Basic a3Jlc3RkZW1vOmtyM3N0LWRlbW8tcGFzcw==");
  EXPECT_EQ(HeaderOf(requests[2], "Authorization").rfind("Bearer ", 0), 0u);
  EXPECT_EQ(requests[2].status, 200);

  auto doc = Decrypted();
  EXPECT_EQ(doc["docker_username"], "krestdemo");
  EXPECT_EQ(doc["docker_password"], "kr3st-demo-pass");
  std::vector<std::string> env = {"A", "B_1", "RUNQ_MEM"};
  env.insert(env.end(), kReserved.begin(), kReserved.end());
  EXPECT_EQ(doc["envs_whitelist"], env);  // a reserved name named again stays twice
  EXPECT_EQ(doc["public_key_id"], kWebappRootID);
  EXPECT_EQ(doc["public_key"], RootPublicKey("docker.io/krestdemo/webapp", kWebappRootID));
}

TEST_F(RegistrationCreate, NoAuthDetectionSendsNoCredentialsAndDetectedIDReplacesTheGivenOne) {
  // An empty answer to the allowed-names prompt gives none.
  RunResult r = p_->Run(Args({"--repository-name=docker.io/krestdemo/public-tools", "--no-auth",
                              "--image-key-id", kImageKeyID}),
                        "\n");
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find(Msg("promptEnvKeys")), std::string::npos);
  // Neither image-key option is shown.
  EXPECT_NE(r.out.find("--repository-name=docker.io/krestdemo/public-tools --no-auth --no-env "
                       "--registration-key-public-path="),
            std::string::npos)
      << r.out;
  auto requests = TrustRequests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(HeaderOf(requests[1], "Authorization"), "");
  auto doc = Decrypted();
  EXPECT_EQ(doc["public_key_id"], kToolsRootID);
  EXPECT_EQ(doc["envs_whitelist"], kReserved);
}

TEST_F(RegistrationCreate, PlatformRegistryDetectionWithTheIAMToken) {
  nlohmann::json fixture = DefaultFixture();
  for (auto& repo : fixture["registry"]["repositories"]) {
    if (repo["name"] == "de.registry.arvenna.example/krestdemo/api-server") {
      repo["name"] = "us.localhost/krestdemo/api-server";
    }
  }
  PlatformOptions options;
  options.emulator.fixture_json = fixture.dump();
  options.emulator.port = 4443;  // the product's trust-service port
  Start(options);
  ASSERT_TRUE(p_);

  const std::string api_key = Input("apikey", "demo-api-key-4f8a1c2e9b7d");
  const std::map<std::string, std::string> env = {{"KREST_REGISTRY_DOMAIN", "localhost"}};
  RunResult r = p_->Run(Args({"--repository-name=us.localhost/krestdemo/api-server",
                              "--cr-username=ignored", "--cr-pwd-path", api_key, "--no-env"}),
                        "", false, env);
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("--repository-name=us.localhost/krestdemo/api-server "
                       "--cr-username=iamapikey --cr-pwd-path=" +
                       api_key + " --no-env --registration-key-public-path="),
            std::string::npos)
      << r.out;
  auto requests = TrustRequests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].path, "/v2/us.localhost/krestdemo/api-server/_trust/tuf/root.json");
  EXPECT_EQ(HeaderOf(requests[0], "Authorization"), "Bearer " + p_->emu().access_token());
  EXPECT_EQ(HeaderOf(requests[1], "Authorization"),
            "Basic aWFtYXBpa2V5OmRlbW8tYXBpLWtleS00ZjhhMWMyZTliN2Q=");
  auto doc = Decrypted();
  EXPECT_EQ(doc["docker_username"], "iamapikey");
  EXPECT_EQ(doc["docker_password"], "demo-api-key-4f8a1c2e9b7d");
  EXPECT_EQ(doc["public_key_id"], kApiRootID);

  // A key file that ends in a line break: the break is part of the key, the
  // token service refuses it, and the image key is asked for instead.
  std::filesystem::remove(Work());
  const std::string api_key_lf = Input("apikey-lf", "demo-api-key-4f8a1c2e9b7d\n");
  r = p_->Run(Args({"--repository-name=us.localhost/krestdemo/api-server", "--cr-pwd-path",
                    api_key_lf, "--no-env"}),
              kImageKeyID + "\n" + image_key_ + "\n", false, env);
  EXPECT_EQ(r.err, "");
  const std::size_t warning = r.out.find(Msg("errorDetectingImageKeyIDAndPublicKey"));
  const std::size_t id_prompt = r.out.find(Msg("promptImageKeyId"));
  const std::size_t path_prompt = r.out.find(Msg("promptImageKeyPublic"));
  EXPECT_NE(warning, std::string::npos) << r.out;
  EXPECT_LT(warning, id_prompt);
  EXPECT_LT(id_prompt, path_prompt);
  EXPECT_NE(path_prompt, std::string::npos);
  EXPECT_NE(r.out.find(" --no-env --image-key-id=" + kImageKeyID +
                       " --image-key-public-path=" + image_key_ + " "),
            std::string::npos)
      << r.out;
  doc = Decrypted();
  EXPECT_EQ(doc["docker_password"], "demo-api-key-4f8a1c2e9b7d\n");
  EXPECT_EQ(doc["public_key_id"], kImageKeyID);
  EXPECT_EQ(doc["public_key"], kImageKeyPublic);
}

TEST_F(RegistrationCreate, EveryAnswerThroughStandardInputAndNoSecretInTheCommandLine) {
  const std::string password = "s3cret-typed-pw", pass_phrase = "reg-fixture-pass";
  const std::string input =
      "docker.io/Bad/name\n"  // refused, asked again
      "docker.io/krestdemo/webapp\n"
      "krestdemo\n" +
      password + "\nA, B\n" + kImageKeyID + "\n" + image_key_ + "\n" + public_key_ + "\n" +
      private_key_ + "\n" + pass_phrase + "\n";
  // The token service refuses the typed password: detection fails and the
  // image key is asked for.
  RunResult r = p_->Run({"registration-create"}, input);
  EXPECT_EQ(r.err, "");
  std::size_t at = 0;
  for (const char* id : {"promptRepoName", "invalidRepoName", "promptRepoName", "promptUserName",
                         "promptPassword", "promptEnvKeys", "errorDetectingImageKeyIDAndPublicKey",
                         "promptImageKeyId", "promptImageKeyPublic", "promptRegistrationKeyPublic",
                         "promptRegistrationKeyPrivate", "promptPassPhrase"}) {
    std::size_t found = r.out.find(Msg(id), at);
    ASSERT_NE(found, std::string::npos) << id << " after " << at << " in\n" << r.out;
    at = found + 1;
  }
  const std::string command =
      "arvctl krest registration-create --repository-name=docker.io/krestdemo/webapp "
      "--cr-username=krestdemo --cr-pwd-path=<PATH> --allowed-env-keys=\"A, B\" --image-key-id=" +
      kImageKeyID + " --image-key-public-path=" + image_key_ +
      " --registration-key-public-path=" + public_key_ +
      " --registration-key-private-path=" + private_key_ + " --gpg-passphrase-path=<PATH>";
  EXPECT_NE(r.out.find(Msg("registrationFullCommand", command)), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find(password), std::string::npos);
  EXPECT_EQ(r.out.find(pass_phrase), std::string::npos);

  auto doc = Decrypted();
  EXPECT_EQ(doc["docker_password"], password);
  EXPECT_EQ(doc["envs_whitelist"][0], "A");
  EXPECT_EQ(doc["envs_whitelist"][1], "B");
}

TEST_F(RegistrationCreate, FailuresLeaveNoFile) {
  const std::string dir = files_;
  struct Case {
    const char* what;
    std::vector<std::string> options;
    std::string message;
  };
  const std::string repo = "--repository-name=docker.io/krestdemo/webapp";
  const std::string id = "--image-key-id=" + kImageKeyID;
  const std::string image = "--image-key-public-path=" + image_key_;
  const std::vector<Case> cases = {
      {"repository", {"--repository-name=docker.io/krestdemo/web:latest"}, Msg("invalidRepoName")},
      {"user name", {repo, "--cr-username=Upper"}, Msg("invalidUserName")},
      {"password file",
       {repo, "--cr-username=abcd", "--cr-pwd-path=" + Input("short", "12345")},
       Msg("invalidPassword")},
      {"allowed names",
       {repo, "--no-auth", "--allowed-env-keys=A,B-C"},
       Msg("invalidEnvConfig", "B-C")},
      // Blanks are one empty name, which the check refuses.
      {"blank allowed names",
       {repo, "--no-auth", "--allowed-env-keys=  "},
       Msg("invalidEnvConfig", "")},
      {"image key id",
       {repo, "--no-auth", "--no-env", "--image-key-id=ABC", image},
       Msg("invalidImageKeyID")},
      {"image key file",
       {repo, "--no-auth", "--no-env", id,
        "--image-key-public-path=" + Input("star", "QUJDREVGQUJD*EVGQUJDREVG")},
       "illegal base64 data at input byte 12"},
      {"public key file",
       {repo, "--no-auth", "--no-env", id, image,
        "--registration-key-public-path=" + Input("pub", "\n" + ReadText(public_key_))},
       Msg("invalidPublicKey")},
      {"private key file",
       {repo, "--no-auth", "--no-env", id, image, "--registration-key-public-path=" + public_key_,
        "--registration-key-private-path=" + Input("empty", "")},
       Msg("invalidPrivateKey")},
      {"pass phrase file",
       {repo, "--no-auth", "--no-env", id, image, "--registration-key-public-path=" + public_key_,
        "--registration-key-private-path=" + private_key_, "--gpg-passphrase-path=" + dir + "/no"},
       Msg("invalidPassPhrase", "open " + dir + "/no: No such file or directory")},
  };
  for (const auto& c : cases) {
    auto args = c.options;
    args.insert(args.begin(), "registration-create");
    RunResult r = p_->Run(args);
    EXPECT_EQ(r.err, FailedBlock("FAILED", c.message)) << c.what;
    EXPECT_EQ(r.status, 1) << c.what;
  }
  EXPECT_EQ(FileMode(Work()), -1);

  // A wrong pass phrase: the library's cause is named and nothing is written.
  const std::string wrong = Input("wrong", "not-the-pass-phrase\n");
  RunResult r =
      p_->Run({"registration-create", repo, "--no-auth", "--no-env", id, image,
               "--registration-key-public-path", public_key_, "--registration-key-private-path",
               private_key_, "--gpg-passphrase-path", wrong});
  EXPECT_EQ(r.err,
            FailedBlock("FAILED", Msg("errorEncryptingData", "unlock signing key: Bad password")));
  EXPECT_EQ(FileMode(Work()), -1);
}

TEST_F(RegistrationCreate, AnExistingFileStopsTheCommandBeforeAnyQuestion) {
  WriteText(Work(), "keep me");
  RunResult r = p_->Run({"registration-create"}, "docker.io/krestdemo/webapp\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, FailedBlock("FAILED", Msg("regFileAlreadyExists", kFile)));
  EXPECT_EQ(ReadText(Work()), "keep me");
}

}  // namespace registration_create_test
}  // namespace krest::e2e
