#include "plugin/utils/registration_key.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "sdk/platform/files.h"
#include "sdk/terminal/color.h"
#include "sdk/trace/logger.h"

namespace krest {
namespace {

// A stand-in for gpg: appends its arguments and its whole standard input to
// "calls" beside itself, writes the file named after -o, and talks on both
// output streams. It fails (exit status 2) when its arguments contain the
// text in "fail" beside it.
constexpr const char* kFakeGpg = R"sh(#!/bin/sh
dir=${0%/*}
{ printf 'args:'; for a in "$@"; do printf ' [%s]' "$a"; done; printf '\nstdin:'; cat; printf '|\n'; } >> "$dir/calls"
echo "gpg out"
echo "gpg err" >&2
if [ -f "$dir/fail" ]; then
  case "$*" in *"$(cat "$dir/fail")"*) exit 2;; esac
fi
while [ $# -gt 0 ]; do
  if [ "$1" = -o ]; then printf 'armoured\n' > "$2"; fi
  shift
done
exit 0
)sh";

constexpr const char* kPassPhrase = "pass phrase 42\n";

class RegistrationKeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sdk::terminal::SetColorsOff(true);
    char tmpl[] = "/tmp/krest-regkey-XXXXXX";
    root_ = mkdtemp(tmpl);
    bin_ = root_ + "/bin";
    work_ = root_ + "/work";
    ASSERT_FALSE(sdk::platform::MakeDirs(bin_));
    ASSERT_FALSE(sdk::platform::MakeDirs(work_));
    ASSERT_FALSE(sdk::platform::WriteFile(bin_ + "/gpg", kFakeGpg, 0755));
    env_.Set("PATH", bin_);
  }
  void TearDown() override { std::system(("rm -rf " + root_).c_str()); }

  RegistrationKeyGenerator Generator() {
    return RegistrationKeyGenerator(ui_, *tr_, *logger_, runner_, work_);
  }
  std::string Calls() const { return sdk::platform::ReadFile(bin_ + "/calls").value_or(""); }
  bool InWork(const std::string& name) const {
    return sdk::platform::FileExists(work_ + "/" + name);
  }

  static RegistrationKeyCreateOptions Options(std::string id, bool verbose = false) {
    RegistrationKeyCreateOptions options;
    options.Args = {"registration-key-create", std::move(id)};
    options.PasswordFile = "pw.txt";
    options.Verbose = verbose;
    return options;
  }

  std::string root_, bin_, work_;
  sdk::platform::MapEnvironment env_;
  sdk::platform::ProcessRunner runner_{env_, sdk::platform::Flavour::kPosix};
  std::istringstream in_;
  std::ostringstream out_, err_, trace_;
  sdk::terminal::TerminalUI ui_{in_, out_, err_};
  std::unique_ptr<Translator> tr_ = NewTranslator("en_US");
  std::shared_ptr<sdk::trace::PrinterCloser> logger_ = sdk::trace::NewStreamLogger(trace_);
};

TEST_F(RegistrationKeyTest, GeneratesAndExportsWithThePassPhraseOnlyOnStandardInput) {
  auto generator = Generator();
  auto options = Options("mykey", true);
  ASSERT_FALSE(generator.VerifyPreconditions(options));
  auto err = generator.Generate(options, kPassPhrase);
  ASSERT_FALSE(err) << err->message();

  EXPECT_EQ(Calls(),
            "args: [--version]\nstdin:|\n"
            "args: [-a] [--pinentry-mode=loopback] [--passphrase-fd] [0] [--batch] "
            "[--generate-key] [mykey_registration-batch.txt]\nstdin:pass phrase 42\n|\n"
            "args: [-a] [-o] [mykey.public] [--export] [=mykey]\nstdin:|\n"
            "args: [-a] [-o] [mykey.private] [--pinentry-mode=loopback] [--passphrase-fd] [0] "
            "[--export-secret-keys] [=mykey]\nstdin:pass phrase 42\n|\n");
  // gpg ran in the working directory.
  EXPECT_TRUE(InWork("mykey.public"));
  EXPECT_TRUE(InWork("mykey.private"));

  const std::string gpg_output = "gpg out\ngpg err\n\n";
  EXPECT_EQ(out_.str(),
            "\nExecuting external command: 'gpg --version' \n" + gpg_output +
                "Successfully created registration key batch file 'mykey_registration-batch.txt' "
                "in the current working directory.\n\n"
                "\nExecuting external command: 'gpg -a --pinentry-mode=loopback --passphrase-fd 0 "
                "--batch --generate-key mykey_registration-batch.txt' \n" +
                gpg_output + "Successfully generated registration key with gpg.\n\n" +
                "\nExecuting external command: 'gpg -a -o mykey.public --export =mykey' \n" +
                gpg_output +
                "Successfully exported the public part of the registration key to 'mykey.public' "
                "in the current working directory.\n\n"
                "\nExecuting external command: 'gpg -a -o mykey.private --pinentry-mode=loopback "
                "--passphrase-fd 0 --export-secret-keys =mykey' \n" +
                gpg_output +
                "Successfully exported the private part of the registration key to "
                "'mykey.private' in the current working directory.\n\n"
                "To use this registration key to generate a registration definition file run "
                "'arvctl krest registration-create --registration-key-public-path mykey.public "
                "--registration-key-private-path mykey.private'\n");
  EXPECT_EQ(err_.str(), "");

  const std::string trace = trace_.str();
  EXPECT_NE(trace.find(">> verifyPreconditions: {{registration-key-create mykey} pw.txt true}\n"),
            std::string::npos);
  EXPECT_NE(trace.find(">> executeCommand: gpg, [-a -o mykey.public --export =mykey]\n"
                       "executeCommand - Console output: gpg out\ngpg err\n"
                       "<< executeCommand\n"),
            std::string::npos)
      << trace;
  EXPECT_NE(trace.find("<< createBatchFile\n"), std::string::npos);
  for (const std::string& seen : {out_.str(), trace}) {
    EXPECT_EQ(seen.find("pass phrase"), std::string::npos);
  }
}

TEST_F(RegistrationKeyTest, BatchFileHoldsNineLinesAndNoPassPhrase) {
  const mode_t mask = umask(022);
  auto err = Generator().Generate(Options("mykey"), kPassPhrase);
  umask(mask);
  ASSERT_FALSE(err);
  EXPECT_EQ(sdk::platform::ReadFile(work_ + "/mykey_registration-batch.txt").value(),
            "%echo Generating registration definition key\nKey-Type: RSA\nKey-Length: 4096\n"
            "Subkey-Type: RSA\nSubkey-Length: 4096\nName-Real: mykey\nExpire-Date: 0\n"
            "%commit\n%echo done");
  struct stat st;
  ASSERT_EQ(stat((work_ + "/mykey_registration-batch.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  // Without verbose only the outcomes are told.
  EXPECT_EQ(out_.str().find("Executing"), std::string::npos);
  EXPECT_EQ(out_.str().find("gpg out"), std::string::npos);
}

TEST_F(RegistrationKeyTest, PreconditionsFailInOrderBeforeAnythingIsWritten) {
  const std::string install = "Install GPG/GnuPG and run again.\n";
  // The pattern allows 255 characters, but a file name holds at most 255
  // bytes, so the batch file's suffix leaves 232 for the ID.
  const std::string longest_usable(232, 'k');
  struct Case {
    std::string label;
    std::string id;
    std::string gpg_fails_on;  // "" for a working gpg; "-" for no gpg at all
    std::string present;       // a file in the working directory beforehand
    std::string expected;      // "" for success
  };
  const Case cases[] = {
      {"no gpg", "a-b", "-", "", install},
      {"gpg --version fails", "mykey", "--version", "", install},
      {"hyphen", "a-b", "", "",
       "The ID must be valid ASCII and may contain lowercase and uppercase letters, digits, and "
       "underscores: a-b \n"},
      {"one character", "a", "", "",
       "The ID must be valid ASCII and may contain lowercase and uppercase letters, digits, and "
       "underscores: a \n"},
      {"256 characters", std::string(256, 'k'), "", "", "The ID must be valid ASCII"},
      {"232 characters", longest_usable, "", "", ""},
      {"public file", "mykey", "", "mykey.public",
       "The file for the registration key part 'mykey.public' already exists in the current "
       "working directory.\n Choose another ID or delete the file and run again."},
      {"secret file", "mykey", "", "mykey.private",
       "The file for the registration key part 'mykey.private' already exists"},
      {"directory named like a key file", "mykey", "", "mykey.public/", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::system(("rm -rf " + work_ + "/* " + bin_ + "/fail").c_str());
    if (c.gpg_fails_on == "-") env_.Set("PATH", root_ + "/nothing");
    if (!c.gpg_fails_on.empty()) sdk::platform::WriteFile(bin_ + "/fail", c.gpg_fails_on, 0644);
    if (c.present.ends_with("/")) {
      sdk::platform::MakeDirs(work_ + "/" + c.present);
    } else if (!c.present.empty()) {
      sdk::platform::WriteFile(work_ + "/" + c.present, "key", 0644);
    }

    auto err = Generator().VerifyPreconditions(Options(c.id));
    env_.Set("PATH", bin_);
    if (c.expected.empty()) {
      EXPECT_FALSE(err) << err->message();
      continue;
    }
    ASSERT_TRUE(err);
    EXPECT_EQ(err->message().substr(0, c.expected.size()), c.expected);
    EXPECT_FALSE(InWork(BatchFileName(c.id)));
  }
}

TEST_F(RegistrationKeyTest, FailingRunStopsTheSequenceWithItsExitStatus) {
  struct Case {
    std::string fails_on;
    std::string last_success;  // the last message before the failure
    bool public_written;
  };
  const Case cases[] = {
      {"--generate-key", "Successfully created registration key batch file", false},
      {"--export =mykey", "Successfully generated registration key with gpg.", false},
      {"--export-secret-keys", "Successfully exported the public part", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fails_on);
    std::system(("rm -rf " + work_ + "/*").c_str());
    out_.str("");
    sdk::platform::WriteFile(bin_ + "/fail", c.fails_on, 0644);
    auto err = Generator().Generate(Options("mykey"), kPassPhrase);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->message(),
              "Unexpected error occured during registration key creation: 'exit status 2' \n");
    const std::string out = out_.str();
    ASSERT_NE(out.find(c.last_success), std::string::npos) << out;
    EXPECT_EQ(out.find("Successfully", out.find(c.last_success) + 1), std::string::npos) << out;
    EXPECT_EQ(InWork("mykey.public"), c.public_written);
    EXPECT_FALSE(InWork("mykey.private"));
  }
}

TEST_F(RegistrationKeyTest, UnwritableBatchFileIsReportedAsUnexpected) {
  ASSERT_FALSE(sdk::platform::MakeDirs(work_ + "/mykey_registration-batch.txt"));
  auto err = Generator().Generate(Options("mykey"), kPassPhrase);
  ASSERT_TRUE(err);
  EXPECT_EQ(err->message().rfind("Unexpected error occured during registration key creation: "
                                 "'open " +
                                     work_ + "/mykey_registration-batch.txt: Is a directory'",
                                 0),
            0u)
      << err->message();
  EXPECT_EQ(Calls(), "");
}

}  // namespace
}  // namespace krest
