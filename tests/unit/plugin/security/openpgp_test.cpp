/*
 * Checks SignAndEncryptArmored against a real gpg home. The fixture reads the service's public key
 * and the signer's armored private key as text for the code under test. It imports the service's
 * secret key and the signer's public key into a GpgHome, so gpg can decrypt each message as the
 * service and verify the signature. Each test encrypts a small JSON document, or fails to, and
 * judges the result by gpg's status lines or by the error message's prefix.
 */
#include "plugin/utils/security/openpgp.h"

#include <gtest/gtest.h>

#include "tests/support/gpg_home.h"

namespace krest {
namespace {

using testing::FixturePath;
using testing::GpgHome;
using testing::ReadWholeFile;

// The plaintext is compared byte for byte after decryption, so its embedded line feeds must
// survive signing, encryption and armoring unchanged.
const std::string kDocument = "{\n  \"repository_name\": \"docker.io/abcd/ef\"\n}";

class OpenPgpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The service key comes from the source tree's keys directory, while every other key comes
    // from the fixtures; decryption only succeeds if the imported fixture secret key belongs to
    // this public key.
    service_public_ = ReadWholeFile(testing::SourceDir() + "/keys/service-dev.public.asc");
    signer_private_ = ReadWholeFile(FixturePath("registration-key.private.asc"));
    // Stopping here keeps an empty key from reaching SignAndEncryptArmored, where it would only
    // show up later as a load error.
    ASSERT_FALSE(service_public_.empty());
    ASSERT_FALSE(signer_private_.empty());
    // Checked before the imports, so a home gpg cannot use fails here rather than at the first
    // import.
    ASSERT_TRUE(gpg_.usable());
    // The service's secret key decrypts; the signer is known only by its public key.
    ASSERT_TRUE(gpg_.Import(FixturePath("service-dev.private.asc")));
    ASSERT_TRUE(gpg_.Import(FixturePath("registration-key.public.asc")));
  }

  // Every test decrypts with the service key's pass-phrase file, so the result shows what the
  // service itself would read: plaintext, status lines and diagnostics.
  testing::Decrypted Decrypt(const std::string& message) {
    return gpg_.Decrypt(message, FixturePath("service-dev.passphrase"));
  }

  // These armored texts are handed to the code under test as strings, unlike the files that gpg_
  // imports.
  std::string service_public_, signer_private_;
  GpgHome gpg_;
};

TEST_F(OpenPgpTest, GpgDecryptsWithTheServiceKeyAndVerifiesTheSigner) {
  // The fixture's pass-phrase file ends in a line feed; the key is protected
  // by its first line, as gpg itself reads such a file.
  const std::string pass_phrase = ReadWholeFile(FixturePath("registration-key.passphrase"));
  // This confirms the trailing line feed that the test relies on, so the first-line rule is really
  // exercised rather than passing on an exact match.
  ASSERT_EQ(pass_phrase.back(), '\n');
  auto message = SignAndEncryptArmored(kDocument, service_public_, signer_private_, pass_phrase);
  ASSERT_TRUE(message.ok()) << message.error().message();
  // rfind with position 0 can only match at the start, so a result of 0 means the message begins
  // with the armor header.
  EXPECT_EQ(message->rfind("-----BEGIN PGP MESSAGE-----\n", 0), 0u);
  EXPECT_NE(message->find("-----END PGP MESSAGE-----"), std::string::npos);
  // The armor uses bare line feeds; a carriage return anywhere fails this check.
  EXPECT_EQ(message->find('\r'), std::string::npos);

  auto d = Decrypt(*message);
  ASSERT_TRUE(d.ok) << d.diagnostics;
  EXPECT_EQ(d.plaintext, kDocument);
  // Count tallies ENC_TO status lines, and gpg writes one for each recipient key, so 1 rules out
  // any extra recipient.
  EXPECT_EQ(d.Count("ENC_TO"), 1) << "the service must be the only recipient";
  // Finding the fixture signer's user ID in the GOODSIG line ties the signature to that key and
  // not just to any valid key.
  EXPECT_NE(d.Status("GOODSIG").find("regfixture"), std::string::npos) << d.diagnostics;
  // Status yields an empty string when the line is absent, so a non-empty result means gpg
  // reported VALIDSIG.
  EXPECT_NE(d.Status("VALIDSIG"), "");
  // DECRYPTION_INFO <mdc method> <cipher>: 9 is AES-256.
  EXPECT_EQ(d.Status("DECRYPTION_INFO").substr(0, 19), "DECRYPTION_INFO 2 9");
}

// Only the text before the first line end is tried, whether it ends in LF or CR LF. Other
// characters, including a trailing blank, stay part of the pass phrase, and an empty pass phrase
// fails like a wrong one.
TEST_F(OpenPgpTest, PassPhraseIsTheWholeContentOrItsFirstLine) {
  struct Case {
    const char* what;
    std::string pass_phrase;
    bool ok;
  };
  const Case cases[] = {
      {"exact", "reg-fixture-pass", true},
      {"first line", "reg-fixture-pass\nsecond line", true},
      {"first line before CR LF", "reg-fixture-pass\r\n", true},
      {"only the first line is tried", "wrong\nreg-fixture-pass", false},
      {"trailing blank", "reg-fixture-pass ", false},
      {"wrong", "not-the-pass-phrase\n", false},
      {"none", "", false},
  };
  for (const auto& c : cases) {
    auto message =
        SignAndEncryptArmored(kDocument, service_public_, signer_private_, c.pass_phrase);
    EXPECT_EQ(message.ok(), c.ok) << c.what;
    if (!message.ok()) {
      // Every failing case gives the same message, the empty pass phrase included, so callers
      // cannot tell a missing pass phrase from a wrong one.
      EXPECT_EQ(message.error().message(), "unlock signing key: Bad password") << c.what;
    }
  }
}

// Builds an unprotected ed25519 signing key in a second gpg home. The secret key is exported as
// armored text for the code under test, and the public key is imported into gpg_ so that the
// service side can verify the signature.
TEST_F(OpenPgpTest, UnprotectedKeySignsWithoutPassPhrase) {
  GpgHome maker;
  ASSERT_TRUE(maker.usable());
  // Batch mode with loopback pinentry and an empty --passphrase lets --quick-gen-key run without
  // prompting and leaves the key without protection.
  const std::vector<std::string> base = {"--homedir", maker.dir(),    "--batch", "--pinentry-mode",
                                         "loopback",  "--passphrase", ""};
  // The lambda copies base on each call, so every command starts from the same options with its
  // own arguments appended.
  auto gpg = [&](std::vector<std::string> more) {
    auto args = base;
    args.insert(args.end(), more.begin(), more.end());
    return testing::RunCommand("gpg", args, maker.dir());
  };
  // The key is created for signing only and never expires, so the test does not age out.
  ASSERT_EQ(gpg({"--quick-gen-key", "unprotected", "ed25519", "sign", "never"}).exit_status, 0);
  // The armored secret key is taken from the command's standard output rather than from a file.
  auto exported = gpg({"--armor", "--export-secret-keys", "unprotected"});
  ASSERT_EQ(exported.exit_status, 0);
  const std::string signer_public = maker.dir() + "/signer.asc";
  ASSERT_EQ(gpg({"--armor", "--output", signer_public, "--export", "unprotected"}).exit_status, 0);
  // gpg_ otherwise knows only the fixture signer, so without this import the new signature could
  // not be verified and GOODSIG would be missing.
  ASSERT_TRUE(gpg_.Import(signer_public));

  // An empty pass phrase has to succeed here, whereas it fails with "Bad password" for the
  // protected fixture key.
  auto message = SignAndEncryptArmored(kDocument, service_public_, exported.out, "");
  ASSERT_TRUE(message.ok()) << message.error().message();
  auto d = Decrypt(*message);
  EXPECT_TRUE(d.ok) << d.diagnostics;
  EXPECT_EQ(d.plaintext, kDocument);
  EXPECT_NE(d.Status("GOODSIG").find("unprotected"), std::string::npos) << d.diagnostics;
}

TEST_F(OpenPgpTest, UnusableKeysAreErrors) {
  const std::string signer_public = ReadWholeFile(FixturePath("registration-key.public.asc"));
  struct Case {
    const char* what;
    std::string recipient, signer;
    std::string message;
  };
  // Each case is a key that cannot serve its role. The third recipient has a valid armor header
  // but an unreadable body, so the failure comes from parsing the key and not from finding the
  // block.
  const Case cases[] = {
      {"public key as signer", service_public_, signer_public, "load signing key: "},
      {"garbage signer", service_public_, "not a key", "load signing key: "},
      {"garbage recipient", "-----BEGIN PGP PUBLIC KEY BLOCK-----\n\nxx\n", signer_private_,
       "load recipient key: "},
  };
  for (const auto& c : cases) {
    // The correct pass phrase is passed, so any failure can only come from loading a key.
    auto message = SignAndEncryptArmored(kDocument, c.recipient, c.signer, "reg-fixture-pass");
    ASSERT_FALSE(message.ok()) << c.what;
    // Only the prefix is fixed, because the text after the colon depends on the key library's own
    // wording.
    EXPECT_EQ(message.error().message().rfind(c.message, 0), 0u)
        << c.what << ": " << message.error().message();
  }
}

}  // namespace
}  // namespace krest
