// registration-key-create end to end: the real executable with a stand-in gpg
// that records how it was called, and once with the real gpg in a throwaway
// key store whose exported keys are checked with gpg itself and then used by
// registration-create.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/e2e/support/run_path_support.h"
#include "tests/support/gpg_home.h"

namespace krest::e2e {
namespace registration_key_create_test {

namespace fs = std::filesystem;

// Appends its arguments and its whole standard input to "calls" beside
// itself, writes the file named after -o, and fails with exit status 2 when
// its arguments contain the text of "fail" beside it.
constexpr const char* kFakeGpg = R"sh(#!/bin/sh
dir=${0%/*}
{ printf 'args:'; for a in "$@"; do printf ' [%s]' "$a"; done; printf '\nstdin:'; cat; printf '|\n'; } >> "$dir/calls"
echo "fake gpg"
if [ -f "$dir/fail" ]; then
  case "$*" in *"$(cat "$dir/fail")"*) exit 2;; esac
fi
while [ $# -gt 0 ]; do
  if [ "$1" = -o ]; then printf 'armoured\n' > "$2"; fi
  shift
done
exit 0
)sh";

std::string BinDir() {
  const char* dir = std::getenv("KREST_BIN_DIR");
  return dir != nullptr ? dir : "build/bin";
}

std::string Successes(const std::string& id) {
  return "Successfully created registration key batch file '" + id +
         "_registration-batch.txt' in the current working directory.\n\n"
         "Successfully generated registration key with gpg.\n\n"
         "Successfully exported the public part of the registration key to '" +
         id +
         ".public' in the current working directory.\n\n"
         "Successfully exported the private part of the registration key to '" +
         id +
         ".private' in the current working directory.\n\n"
         "To use this registration key to generate a registration definition file run "
         "'arvctl krest registration-create --registration-key-public-path " +
         id + ".public --registration-key-private-path " + id + ".private'\nOK\n";
}

// The last argument of each run the stand-in recorded, separated by blanks.
std::string LastArguments(const std::string& calls) {
  std::string last;
  for (size_t at = calls.find("args:"); at != std::string::npos; at = calls.find("args:", at)) {
    const size_t end = calls.find('\n', at);
    const size_t open = calls.rfind(" [", end);
    if (!last.empty()) last += ' ';
    last += calls.substr(open + 2, end - open - 3);
    at = end;
  }
  return last;
}

std::string Unexpected(const std::string& cause) {
  return "Unexpected error occured during registration key creation: '" + cause + "' \n";
}

class RegistrationKeyCreate : public ::testing::Test {
 protected:
  void SetUp() override {
    auto platform = Platform::Start();
    ASSERT_TRUE(platform.ok()) << platform.error().message();
    p_ = std::move(platform.value());
    fake_bin_ = p_->dir() + "/fakebin";
    work_ = p_->dir() + "/work";
    fs::create_directories(fake_bin_);
    ASSERT_TRUE(WriteText(fake_bin_ + "/gpg", kFakeGpg));
    fs::permissions(fake_bin_ + "/gpg", fs::perms::owner_all);
  }

  RunResult Run(const std::vector<std::string>& args, const std::string& input = "") {
    return p_->Run(args, input, false,
                   {{"PATH", fake_bin_ + ":" + BinDir() + ":/usr/bin:/bin"},
                    {"ARVCTL_TRACE", p_->dir() + "/trace.log"}});
  }
  std::string Calls() const {
    return fs::exists(fake_bin_ + "/calls") ? ReadText(fake_bin_ + "/calls") : "";
  }
  std::string PassPhraseFile(const std::string& content, const std::string& name = "pp") const {
    const std::string path = p_->dir() + "/" + name;
    EXPECT_TRUE(WriteText(path, content));
    return path;
  }
  std::vector<std::string> WorkFiles() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(work_)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::unique_ptr<Platform> p_;
  std::string fake_bin_, work_;
};

TEST_F(RegistrationKeyCreate, PassPhraseFileReachesGpgOnlyOnItsStandardInput) {
  // Six bytes with the line break: long enough, and gpg takes the first line.
  const std::string path = PassPhraseFile("12345\n");
  RunResult r = Run({"registration-key-create", "mykey", "--gpg-passphrase-path", path});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, Successes("mykey"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(Calls(),
            "args: [--version]\nstdin:|\n"
            "args: [-a] [--pinentry-mode=loopback] [--passphrase-fd] [0] [--batch] "
            "[--generate-key] [mykey_registration-batch.txt]\nstdin:12345\n|\n"
            "args: [-a] [-o] [mykey.public] [--export] [=mykey]\nstdin:|\n"
            "args: [-a] [-o] [mykey.private] [--pinentry-mode=loopback] [--passphrase-fd] [0] "
            "[--export-secret-keys] [=mykey]\nstdin:12345\n|\n");
  EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"mykey.private", "mykey.public",
                                                   "mykey_registration-batch.txt"}));
  const std::string trace = ReadText(p_->dir() + "/trace.log");
  EXPECT_NE(trace.find(">> RegistrationKeyCreate: [registration-key-create mykey "
                       "--gpg-passphrase-path " +
                       path + "]"),
            std::string::npos)
      << trace;
  EXPECT_NE(trace.find("<< RegistrationKeyCreate"), std::string::npos);
  EXPECT_EQ(trace.find("12345"), std::string::npos);
}

TEST_F(RegistrationKeyCreate, TypedPassPhraseIsAskedAgainUntilLongEnough) {
  RunResult r = Run({"registration-key-create", "typed", "-v"}, "short\nlong enough\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  const std::string out = r.out;
  EXPECT_NE(out.find("Enter password"), std::string::npos) << out;
  EXPECT_NE(out.find("The validation of the password failed. The password should be between 6 "
                     "and 128 characters long."),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("\nExecuting external command: 'gpg -a --pinentry-mode=loopback "
                     "--passphrase-fd 0 --batch --generate-key typed_registration-batch.txt' \n"
                     "fake gpg\n\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("long enough"), std::string::npos);
  EXPECT_NE(Calls().find("[typed_registration-batch.txt]\nstdin:long enough|\n"), std::string::npos)
      << Calls();
}

TEST_F(RegistrationKeyCreate, FailuresStopBeforeTheirStepWritesAnything) {
  struct Case {
    std::string label;
    std::vector<std::string> args;
    std::string path;                // PATH for the run; empty for the stand-in's
    std::string fail;                // arguments that make the stand-in fail
    std::string present;             // a file in the working directory beforehand
    std::string message;             // the failure report's message
    std::string out;                 // what was said before the failure
    std::string calls;               // the stand-in's runs, by their last argument
    std::vector<std::string> files;  // the working directory afterwards
  };
  const std::string short_file = PassPhraseFile("12345", "pp5");
  const std::string read_failed =
      "Reading gpg passphrase from file failed. Make sure that the specified "
      "'gpg-passphrase-path' exists and that the password has a minimum length of 6 characters.";
  const std::vector<Case> cases = {
      {"gpg missing",
       {"registration-key-create", "k1"},
       BinDir(),
       "",
       "",
       "Install GPG/GnuPG and run again.\n",
       "",
       "",
       {}},
      {"gpg failing",
       {"registration-key-create", "k1"},
       "",
       "--version",
       "",
       "Install GPG/GnuPG and run again.\n",
       "",
       "--version",
       {}},
      {"invalid ID",
       {"registration-key-create", "a-b"},
       "",
       "",
       "",
       "The ID must be valid ASCII and may contain lowercase and uppercase letters, digits, and "
       "underscores: a-b \n",
       "",
       "--version",
       {}},
      {"public key present",
       {"registration-key-create", "k1"},
       "",
       "",
       "k1.public",
       "The file for the registration key part 'k1.public' already exists in the current working "
       "directory.\n Choose another ID or delete the file and run again.",
       "",
       "--version",
       {"k1.public"}},
      {"pass phrase of 5 bytes",
       {"registration-key-create", "k1", "--gpg-passphrase-path", short_file},
       "",
       "",
       "",
       read_failed,
       "",
       "--version",
       {}},
      {"pass-phrase file missing",
       {"registration-key-create", "k1", "--gpg-passphrase-path", p_->dir() + "/absent"},
       "",
       "",
       "",
       read_failed,
       "",
       "--version",
       {}},
      {"generation failing",
       {"registration-key-create", "k1", "--gpg-passphrase-path",
        PassPhraseFile("secret\n", "pp7")},
       "",
       "--generate-key",
       "",
       Unexpected("exit status 2"),
       "Successfully created registration key batch file 'k1_registration-batch.txt' in the "
       "current working directory.\n\n",
       "--version k1_registration-batch.txt",
       {"k1_registration-batch.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(work_);
    fs::create_directories(work_);
    fs::remove(fake_bin_ + "/calls");
    fs::remove(fake_bin_ + "/fail");
    if (!c.fail.empty()) {
      ASSERT_TRUE(WriteText(fake_bin_ + "/fail", c.fail));
    }
    if (!c.present.empty()) {
      ASSERT_TRUE(WriteText(work_ + "/" + c.present, "key"));
    }

    RunResult r = p_->Run(
        c.args, "", false,
        {{"PATH", c.path.empty() ? fake_bin_ + ":" + BinDir() + ":/usr/bin:/bin" : c.path}});
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, FailedBlock("FAILED", c.message));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(LastArguments(Calls()), c.calls);
    EXPECT_EQ(WorkFiles(), c.files);
  }
}

TEST_F(RegistrationKeyCreate, WrongUsageRunsNoGpg) {
  struct Case {
    std::vector<std::string> args;
    std::string cause;
  };
  const std::vector<Case> cases = {
      {{"registration-key-create"}, "Required argument ID is missing.\n"},
      {{"registration-key-create", "--bogus"}, "Required argument ID is missing.\n"},
      {{"registration-key-create", "mykey", "--bogus"}, "unknown flag `bogus'"},
      {{"registration-key-create", "mykey", "more"}, "Unsupported parameters [more] \n"},
  };
  const std::string help = StandInHelp(*p_, "registration-key-create");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    RunResult r = Run(c.args);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, FailedBlock("FAILED",
                                 "Incorrect Usage of command: registration-key-create -> Cause: " +
                                     c.cause + "\n\n" + help));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Calls(), "");
  }
}

struct ShellRun {
  int status = -1;
  std::string out;  // standard output and error
};

// Runs `command` with sh; the tests' own paths need no quoting.
ShellRun Shell(const std::string& command) {
  ShellRun run;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return run;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) run.out.append(buf, n);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Runs the real gpg on the key store `home`.
ShellRun Gpg(const std::string& home, const std::string& args) {
  return Shell("GNUPGHOME=" + home + " gpg " + args);
}

// Stops the key agent that gpg started for `home`.
void StopAgent(const std::string& home) {
  Shell("GNUPGHOME=" + home + " gpgconf --kill gpg-agent");
}

TEST_F(RegistrationKeyCreate, RealGpgMakesAKeyPairProtectedByTheFirstLine) {
  if (Shell("command -v gpg").status != 0) GTEST_SKIP() << "gpg is not installed";
  const std::string home = p_->dir() + "/gnupg";
  const std::string check_home = p_->dir() + "/gnupg-check";
  for (const std::string& dir : {home, check_home}) {
    fs::create_directories(dir);
    fs::permissions(dir, fs::perms::owner_all);
  }
  struct AgentsStop {
    std::vector<std::string> homes;
    ~AgentsStop() {
      for (const auto& h : homes) StopAgent(h);
    }
  } agents{{home, check_home}};

  // A key whose name holds the ID stays in the store and out of the files.
  ShellRun other =
      Gpg(home, "--batch --passphrase '' --quick-gen-key old_mykey_2 ed25519 sign never");
  ASSERT_EQ(other.status, 0) << other.out;

  const std::string path = PassPhraseFile("Tr0ub4dor\n");
  RunResult r = p_->Run({"registration-key-create", "mykey", "--gpg-passphrase-path", path}, "",
                        false, {{"GNUPGHOME", home}, {"ARVCTL_TRACE", "true"}});
  EXPECT_EQ(r.out, Successes("mykey"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err.find("Tr0ub4dor"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("<< RegistrationKeyCreate"), std::string::npos) << r.err;
  EXPECT_EQ(ReadText(work_ + "/mykey.public").rfind("-----BEGIN PGP PUBLIC KEY BLOCK-----\n", 0),
            0u);
  EXPECT_EQ(ReadText(work_ + "/mykey.private").rfind("-----BEGIN PGP PRIVATE KEY BLOCK-----\n", 0),
            0u);

  // The exported parts, imported into a fresh key store: one RSA key of 4096
  // bits with an RSA subkey, named by the ID, without expiry.
  for (const char* file : {"/mykey.public", "/mykey.private"}) {
    ShellRun imported = Gpg(check_home, "--batch --import " + work_ + file);
    ASSERT_EQ(imported.status, 0) << imported.out;
  }
  ShellRun listed = Gpg(check_home, "--batch --with-colons --list-secret-keys mykey");
  ASSERT_EQ(listed.status, 0) << listed.out;
  std::vector<std::string> records;
  size_t start = 0;
  while (start < listed.out.size()) {
    size_t end = listed.out.find('\n', start);
    std::string line = listed.out.substr(start, end - start);
    start = end == std::string::npos ? listed.out.size() : end + 1;
    std::vector<std::string> fields;
    size_t f = 0;
    while (true) {
      size_t colon = line.find(':', f);
      fields.push_back(line.substr(f, colon - f));
      if (colon == std::string::npos) break;
      f = colon + 1;
    }
    if (fields[0] == "sec" || fields[0] == "ssb") {
      records.push_back(fields[0] + " " + fields[2] + " " + fields[3] + " expires:" + fields[6]);
    } else if (fields[0] == "uid") {
      records.push_back("uid " + fields[9]);
    }
  }
  EXPECT_EQ(records,
            (std::vector<std::string>{"sec 4096 1 expires:", "uid mykey", "ssb 4096 1 expires:"}))
      << listed.out;

  // Signing needs the pass phrase: the file's first line opens the key, and
  // another pass phrase does not.
  const std::string data = p_->dir() + "/data.txt";
  ASSERT_TRUE(WriteText(data, "registration"));
  auto sign = [&](const std::string& pass_phrase) {
    fs::remove(data + ".sig");
    StopAgent(check_home);  // no pass phrase cached from an earlier try
    const std::string pass_phrase_file = data + ".pp";
    EXPECT_TRUE(WriteText(pass_phrase_file, pass_phrase));
    return Gpg(check_home,
               "--batch --pinentry-mode=loopback --passphrase-fd 0 --local-user mykey "
               "--detach-sign " +
                   data + " < " + pass_phrase_file)
               .status == 0;
  };
  EXPECT_FALSE(sign("wrong one"));
  EXPECT_TRUE(sign("Tr0ub4dor"));

  // registration-create signs with the new key, unlocked by the same
  // pass-phrase file; the service's key opens what it wrote.
  const std::string image_key = p_->dir() + "/image.pub";
  ASSERT_TRUE(WriteText(image_key, "SU1BR0UtS0VZLVBVQkxJQy1QQVJU\n"));
  RunResult created =
      p_->Run({"registration-create", "--repository-name", "docker.io/krestdemo/webapp",
               "--no-auth", "--no-env", "--image-key-id",
               "5b1c0e3f9a7d2c4e6f8091a2b3c4d5e6f708192a3b4c5d6e7f8091a2b3c4d5e6",
               "--image-key-public-path", image_key, "--registration-key-public-path",
               work_ + "/mykey.public", "--registration-key-private-path", work_ + "/mykey.private",
               "--gpg-passphrase-path", path});
  EXPECT_EQ(created.err, "");
  EXPECT_EQ(created.status, 0);
  krest::testing::GpgHome service;
  ASSERT_TRUE(service.Import(krest::testing::FixturePath("service-dev.private.asc")));
  ASSERT_TRUE(service.Import(work_ + "/mykey.public"));
  auto opened = service.Decrypt(ReadText(work_ + "/registration.json.asc"),
                                krest::testing::FixturePath("service-dev.passphrase"));
  EXPECT_TRUE(opened.ok) << opened.diagnostics;
  EXPECT_NE(opened.Status("GOODSIG").find("mykey"), std::string::npos) << opened.diagnostics;
}

}  // namespace registration_key_create_test
}  // namespace krest::e2e
