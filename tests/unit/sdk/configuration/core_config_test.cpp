/*
 * Tests the core configuration reader built by NewCoreConfigFromPersistor over a main file and a
 * companion file in a temporary home. The reader loads on first access, then serves values from
 * memory and writes back when tokens change. Every failure goes to a handler, which the fixture
 * collects in errors_. The tests cover creating a missing file, case-insensitive names, refusing
 * to overwrite an unparsable file, sorted write-back that keeps unknown members, I/O failures, and
 * a save cut short by SIGKILL.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "sdk/configuration/raw_json.h"
#include "sdk/configuration/read_writer.h"
#include "sdk/platform/files.h"
#include "unit/sdk/configuration/temp_dir.h"

namespace sdk::configuration {
namespace {

using testing_support::Mode;
using testing_support::ReadAll;
using testing_support::TempDir;
using testing_support::WriteAll;

// The exact text written for a missing file: 27 members in field order, not sorted, with a zero
// time for LoginAt and null for PluginRepos.
constexpr const char* kEmptyRecord = R"({
  "APIEndpoint": "",
  "ConsoleEndpoint": "",
  "CloudType": "",
  "CloudName": "",
  "Region": "",
  "RegionID": "",
  "IAMEndpoint": "",
  "IAMToken": "",
  "IAMRefreshToken": "",
  "Account": {
    "GUID": "",
    "Name": "",
    "Owner": ""
  },
  "ResourceGroup": {
    "GUID": "",
    "Name": "",
    "State": "",
    "Default": false,
    "QuotaID": ""
  },
  "LoginAt": "0001-01-01T00:00:00Z",
  "CFEETargeted": false,
  "CFEEEnvID": "",
  "PluginRepos": null,
  "SSLDisabled": false,
  "Locale": "",
  "Trace": "",
  "ColorEnabled": "",
  "HTTPTimeout": 0,
  "CLIInfoEndpoint": "",
  "CheckCLIVersionDisabled": false,
  "UsageStatsDisabled": false,
  "SDKVersion": "",
  "UpdateCheckInterval": 0,
  "UpdateRetryCheckInterval": 0,
  "UpdateNotificationInterval": 0
})";

// Each NewReader loads its own copy; errors are collected instead of failing the test, so tests
// can count and inspect them.
class CoreConfigTest : public ::testing::Test {
 protected:
  std::string dir() const { return tmp_ / "home/.zephra"; }
  std::string path() const { return dir() + "/config.json"; }
  std::string cf_path() const { return dir() + "/.cf/config.json"; }

  std::unique_ptr<ReadWriter> NewReader() {
    return NewCoreConfigFromPersistor(DiskPersistor(cf_path()), DiskPersistor(path()),
                                      [this](const Error& e) { errors_.push_back(e); });
  }

  TempDir tmp_;
  std::vector<Error> errors_;
};

// Construction touches nothing on disk; the first accessor finds no file and creates the directory
// as 0700 and the file as 0600 holding kEmptyRecord. The companion file is created only when
// CFConfig() is read.
TEST_F(CoreConfigTest, MissingFileIsCreatedWithTheEmptyRecord) {
  auto reader = NewReader();
  EXPECT_FALSE(platform::FileExists(dir())) << "creating the reader reads nothing";
  EXPECT_EQ(reader->Locale(), "");
  EXPECT_EQ(reader->IAMRefreshToken(), "");
  EXPECT_TRUE(errors_.empty());
  EXPECT_EQ(ReadAll(path()), kEmptyRecord);
  EXPECT_EQ(Mode(path()), 0600u);
  EXPECT_EQ(Mode(dir()), 0700u);
  EXPECT_FALSE(platform::FileExists(cf_path()));
}

TEST_F(CoreConfigTest, FileIsLoadedOnceAndValuesComeFromMemory) {
  WriteAll(path(), R"({"Locale":"de_DE","Trace":"true"})");
  auto reader = NewReader();
  EXPECT_EQ(reader->Locale(), "de_DE");
  // This reader has already loaded, so the rewrite is invisible to it.
  WriteAll(path(), R"({"Locale":"fr_FR"})");
  EXPECT_EQ(reader->Locale(), "de_DE");
  EXPECT_EQ(reader->Trace(), "true");
  EXPECT_EQ(NewReader()->Locale(), "fr_FR") << "an independent reader loads anew";
}

// Names match fields ignoring case, nested ones too ("guid", "OWNER"); unknown members of any
// shape are ignored and raise no error.
TEST_F(CoreConfigTest, MembersMatchFieldsRegardlessOfCase) {
  WriteAll(path(), R"({
    "apiendpoint": "https://api.example", "IAMENDPOINT": "https://iam.example",
    "Account": {"guid": "acc1", "Name": "Acme", "OWNER": "me@example"},
    "SDKVersion": "0.4.0", "ColorEnabled": "false", "LoginAt": "2024-05-01T10:00:00.25+02:00",
    "PluginRepos": [{"Name": "r", "URL": "https://r.example"}], "HTTPTimeout": 30,
    "Unknown": {"deep": [1, 2]}
  })");
  auto reader = NewReader();
  EXPECT_EQ(reader->APIEndpoint(), "https://api.example");
  EXPECT_EQ(reader->IAMEndpoint(), "https://iam.example");
  EXPECT_EQ(reader->CurrentAccount().GUID, "acc1");
  EXPECT_EQ(reader->CurrentAccount().Name, "Acme");
  EXPECT_EQ(reader->CurrentAccount().Owner, "me@example");
  EXPECT_EQ(reader->SDKVersion(), "0.4.0");
  EXPECT_EQ(reader->ColorEnabled(), "false");
  EXPECT_EQ(reader->Locale(), "") << "a missing member is empty";
  EXPECT_TRUE(errors_.empty());
}

TEST_F(CoreConfigTest, UnparsableFileIsReportedAndLeftUntouched) {
  // Each text fails differently: not JSON, empty, not an object, a wrong type, a fraction for an
  // int, a string for an object, an unreadable time, a bad nested type, or cut short. The reader
  // then serves empty values, reports once naming the path, and refuses to save so the user's file
  // is not replaced.
  const char* cases[] = {
      "this is not json",
      "",
      "[]",
      R"({"Locale": 5})",
      R"({"HTTPTimeout": 1.5})",
      R"({"Account": "acme"})",
      R"({"LoginAt": "yesterday"})",
      R"({"PluginRepos": [{"Name": 1}]})",
      R"({"Locale": "en_US",)",
  };
  for (const char* content : cases) {
    SCOPED_TRACE(content);
    errors_.clear();
    WriteAll(path(), content);
    auto reader = NewReader();
    EXPECT_EQ(reader->Locale(), "");
    EXPECT_EQ(reader->IAMToken(), "");
    ASSERT_EQ(errors_.size(), 1u) << "reported once";
    EXPECT_TRUE(errors_[0].Is(kParseError));
    EXPECT_NE(errors_[0].message().find(path()), std::string::npos) << errors_[0].message();
    // A token change normally saves; here the save is refused and reported as a second error, and
    // the file keeps its bytes.
    reader->SetIAMToken("Bearer x");
    EXPECT_EQ(errors_.size(), 2u) << "the refused write is reported too";
    EXPECT_EQ(ReadAll(path()), content);
  }
}

// A save writes members sorted by byte order, so "HTTPTimeout" precedes "Html" ('T' sorts before
// 't'), and nested objects are sorted too. Unknown members survive, and numbers are copied as
// written: Huge and Precise beyond a double's precision and 1e400 beyond its range all come back
// unchanged, while "<&>" is re-escaped.
TEST_F(CoreConfigTest, TokenWriteBackKeepsEveryMemberAndSorts) {
  WriteAll(path(), R"({
  "Locale": "en_US",
  "IAMToken": "Bearer old",
  "IAMRefreshToken": "r1",
  "zeta": {"b": 1, "a": [true, null]},
  "Huge": 123456789012345678901234567890,
  "Precise": 1.0000000000000002,
  "TooBig": 1e400,
  "Html": "<&>",
  "HTTPTimeout": 0
})");
  auto reader = NewReader();
  reader->SetIAMToken("Bearer new");
  reader->SetIAMRefreshToken("r2");
  EXPECT_TRUE(errors_.empty());
  EXPECT_EQ(ReadAll(path()), R"({
  "HTTPTimeout": 0,
  "Html": "\u003c\u0026\u003e",
  "Huge": 123456789012345678901234567890,
  "IAMRefreshToken": "r2",
  "IAMToken": "Bearer new",
  "Locale": "en_US",
  "Precise": 1.0000000000000002,
  "TooBig": 1e400,
  "zeta": {
    "a": [
      true,
      null
    ],
    "b": 1
  }
})");
  // The save keeps owner-only access.
  EXPECT_EQ(Mode(path()), 0600u);
  EXPECT_EQ(reader->IAMToken(), "Bearer new");
  auto again = NewReader();
  EXPECT_EQ(again->IAMToken(), "Bearer new");
  EXPECT_EQ(again->IAMRefreshToken(), "r2");
}

// The reader takes a member in any case for a field, the last one in the file
// winning; once written sorted, a stale "iamtoken" would come after the new
// "IAMToken" and be read instead of it.
TEST_F(CoreConfigTest, TokenWriteBackReplacesTheTokenInEveryCase) {
  WriteAll(path(), R"({"iamtoken": "Bearer old", "IAMREFRESHTOKEN": "r1", "locale": "en_US"})");
  auto reader = NewReader();
  EXPECT_EQ(reader->IAMToken(), "Bearer old");
  reader->SetIAMToken("Bearer new");
  reader->SetIAMRefreshToken("r2");
  EXPECT_TRUE(errors_.empty());
  // The differently cased old members are gone, replaced by the canonical spellings; an unrelated
  // member such as "locale" keeps its own spelling.
  EXPECT_EQ(ReadAll(path()), R"({
  "IAMRefreshToken": "r2",
  "IAMToken": "Bearer new",
  "locale": "en_US"
})");
  auto again = NewReader();
  EXPECT_EQ(again->IAMToken(), "Bearer new");
  EXPECT_EQ(again->IAMRefreshToken(), "r2");
  EXPECT_EQ(again->Locale(), "en_US");
}

TEST_F(CoreConfigTest, TokenWriteBackAfterCreationKeepsTheCreatedMembers) {
  auto reader = NewReader();
  reader->SetIAMToken("Bearer t");
  auto written = RawJson::Parse(ReadAll(path()));
  ASSERT_TRUE(written.ok());
  // The write-back starts from the created record, so all 27 members remain, IAMToken among them
  // with its new value.
  EXPECT_EQ(written->members().size(), 27u);
  ASSERT_NE(written->Find("IAMToken"), nullptr);
  EXPECT_EQ(written->Find("IAMToken")->text(), "Bearer t");
}

TEST_F(CoreConfigTest, FailuresToLoadOrWriteGoToTheHandler) {
  // The path names a directory: reading fails and so does creating the file.
  std::filesystem::create_directories(path());
  EXPECT_EQ(NewReader()->Locale(), "");
  ASSERT_EQ(errors_.size(), 1u);
  // One error covers both the failed read and the failed creation.
  EXPECT_TRUE(errors_[0].Is(platform::kIsDirectory)) << errors_[0].message();
  std::filesystem::remove(path());

  // The directory vanishes after the load (a file takes its place): the save fails.
  errors_.clear();
  WriteAll(path(), R"({"IAMToken":"a"})");
  auto reader = NewReader();
  EXPECT_EQ(reader->IAMToken(), "a");
  std::filesystem::remove_all(dir());
  // A file now stands where the directory was, so the save has no directory to write into.
  WriteAll(dir(), "in the way");
  reader->SetIAMToken("b");
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_NE(errors_[0].message().find(path()), std::string::npos) << errors_[0].message();
  EXPECT_EQ(reader->IAMToken(), "b") << "the change stays in memory";
}

TEST_F(CoreConfigTest, AccessDeniedIsReported) {
  // Root is not bound by permission bits.
  if (::geteuid() == 0) GTEST_SKIP() << "permission bits do not bind root";
  WriteAll(path(), R"({"Locale":"de_DE"})");
  // With no bits at all the read fails, and the reader falls back to empty values.
  std::filesystem::permissions(path(), std::filesystem::perms::none);
  EXPECT_EQ(NewReader()->Locale(), "");
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_TRUE(errors_[0].Is(platform::kPermissionDenied));
}

// The companion's target counts only when ConfigVersion is 3; another version or none gives an
// empty endpoint, and a missing companion is created as version 3 with an empty target.
TEST_F(CoreConfigTest, CompanionFileCountsOnlyInVersionThree) {
  struct Case {
    const char* content;  // nullptr: no file
    const char* endpoint;
  };
  const Case cases[] = {
      {R"({"ConfigVersion":3,"Target":"https://cf.example"})", "https://cf.example"},
      {R"({"ConfigVersion":2,"Target":"https://cf.example"})", ""},
      {R"({"Target":"https://cf.example"})", ""},
      {nullptr, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content ? c.content : "(missing)");
    // Each case starts with neither file present.
    std::filesystem::remove_all(dir());
    if (c.content) WriteAll(cf_path(), c.content);
    auto reader = NewReader();
    EXPECT_EQ(reader->CFConfig().APIEndpoint(), c.endpoint);
    if (!c.content) {
      EXPECT_EQ(ReadAll(cf_path()), "{\n  \"ConfigVersion\": 3,\n  \"Target\": \"\"\n}");
    }
  }
  EXPECT_TRUE(errors_.empty());
}

// A writer killed in the middle of a save must leave the old or the new file,
// never a truncated one: the file holds the user's login. The parent watches
// the file while a child saves it over and over, and kills the child the
// moment the file looks short (or after a few saves).
TEST_F(CoreConfigTest, WriterKilledMidWriteLeavesAWholeFile) {
  // A long number is written back as it is, so the save is mostly file I/O.
  const std::string big = "1" + std::string(8 << 20, '0');
  // The 8 MiB digit string is copied as text, so each save writes over 8 MiB; full_size is the
  // length of every correct file, because every token has the same width.
  auto expected = RawJson::Object();
  expected.Set("Big", RawJson::Number(big));
  expected.Set("IAMToken", RawJson::String("token-000000"));
  const size_t full_size = expected.Write().size();
  WriteAll(path(), expected.Write());

  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(fds[0]);
    auto reader = NewReader();
    for (int i = 1;; ++i) {
      char token[32];
      // The modulo with %06d keeps every token at six digits, so each complete save is exactly
      // full_size bytes and any other size means a partial file.
      std::snprintf(token, sizeof token, "token-%06d", i % 1000000);
      reader->SetIAMToken(token);
      // One byte per finished save lets the parent count completed saves; a failed write ends the
      // child with _exit.
      if (::write(fds[1], "w", 1) != 1) ::_exit(1);
    }
  }
  ::close(fds[1]);
  ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
  int saves = 0;
  bool seen_short = false;
  // Poll until four saves have finished or the file has looked wrong once.
  while (saves < 4 && !seen_short) {
    char c;
    while (::read(fds[0], &c, 1) == 1) ++saves;
    struct stat st {};
    // A missing file counts as wrong too: a save must never leave the path without a file.
    seen_short = ::stat(path().c_str(), &st) != 0 || static_cast<size_t>(st.st_size) != full_size;
  }
  ::kill(pid, SIGKILL);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(fds[0]);
  // Confirms the child died from the signal rather than from its own _exit.
  EXPECT_TRUE(WIFSIGNALED(status));

  EXPECT_FALSE(seen_short) << "the file was seen incomplete during a save";
  // Whichever save was cut off, the file must still parse, with the big number intact and a token
  // from a finished save.
  auto parsed = RawJson::Parse(ReadAll(path()));
  ASSERT_TRUE(parsed.ok()) << parsed.error().message();
  ASSERT_NE(parsed->Find("Big"), nullptr);
  EXPECT_EQ(parsed->Find("Big")->text(), big);
  EXPECT_EQ(parsed->Find("IAMToken")->text().rfind("token-", 0), 0u);
}

}  // namespace
}  // namespace sdk::configuration
