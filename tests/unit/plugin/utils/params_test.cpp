#include "plugin/utils/params.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "plugin/i18n/translator.h"
#include "sdk/trace/printer.h"
#include "tests/unit/sdk/configuration/temp_dir.h"

namespace krest {
namespace {

using testing_support::TempDir;
using testing_support::WriteAll;

// What a call produced, in one comparable text: the value (a map as
// "name=value;" pairs) or "ERROR: " and the error's text.
std::string Outcome(const sdk::Result<std::string>& r) {
  return r.ok() ? r.value() : "ERROR: " + r.error().message();
}
std::string Outcome(const sdk::Result<std::map<std::string, std::string>>& r) {
  if (!r.ok()) return "ERROR: " + r.error().message();
  std::string out;
  for (const auto& [name, value] : r.value()) out += name + "=" + value + ";";
  return out;
}

TEST(ParamsTest, FromCommandLineOrFileAndEnvironmentSettings) {
  TempDir dir;
  const std::string rd = dir / "rd.asc";
  WriteAll(rd, "-----BEGIN PGP MESSAGE-----\r\n\r\nhQIMA\r\n=ab\r\n-----END PGP MESSAGE-----\r\n");
  WriteAll(dir / "spaced.txt", "\xC2\xA0\xE3\x80\x80 ssh-ed25519 AAAA key\t\xE2\x80\xA8\n");
  WriteAll(dir / "lone-cr.txt", "a\rb\nc");
  std::filesystem::create_directories(dir / "sub");
  const std::string missing = dir / "missing.txt";

  auto tr = NewTranslator("en_US");
  sdk::trace::NullLogger logger;
  auto param = [&](std::string cmdline, std::string path, bool one_line) {
    return Outcome(GetParamFromCmdlineOrFile(logger, *tr, cmdline, path, one_line));
  };
  auto env = [&](std::vector<std::string> entries) {
    return Outcome(ExtractEnvConfig(logger, *tr, entries));
  };
  const std::string name64(64, 'N');
  const std::string value4096(4096, 'v');
  std::string euros;  // 2000 characters, 6000 bytes
  for (int i = 0; i < 2000; ++i) euros += "\xE2\x82\xAC";

  const std::string name_rule =
      "ERROR: An environment variable name must be valid ASCII and may contain lowercase and "
      "uppercase letters, digits, and underscores, and may contain a maximum of 64 characters: ";
  const std::string value_rule =
      "ERROR: An environment variable value must not be empty and may contain a maximum of 4096 "
      "characters: ";

  struct Case {
    const char* what;
    std::function<std::string()> run;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"direct value wins, as it stands, file not opened",
       [&] { return param(" a\r\nb ", missing, true); }, " a\r\nb "},
      {"neither given", [&] { return param("", "", true); }, ""},
      {"file with CRLF lines, one line: no escape at the end", [&] { return param("", rd, true); },
       "-----BEGIN PGP MESSAGE-----\\n\\nhQIMA\\n=ab\\n-----END PGP MESSAGE-----"},
      {"same file kept multi-line", [&] { return param("", rd, false); },
       "-----BEGIN PGP MESSAGE-----\r\n\r\nhQIMA\r\n=ab\r\n-----END PGP MESSAGE-----"},
      {"Unicode white space trimmed at both ends",
       [&] { return param("", dir / "spaced.txt", false); }, "ssh-ed25519 AAAA key"},
      {"a carriage return alone is no line break",
       [&] { return param("", dir / "lone-cr.txt", true); }, "a\rb\\nc"},
      {"path read after lexical cleaning",
       [&] { return param("", dir.path() + "//sub/./..//rd.asc", true); },
       "-----BEGIN PGP MESSAGE-----\\n\\nhQIMA\\n=ab\\n-----END PGP MESSAGE-----"},
      {"missing file", [&] { return param("", missing, true); },
       "ERROR: File does not exist: " + missing + " \n"},
      {"queried as given: a missing directory before .. is a missing file",
       [&] { return param("", dir / "nowhere/../rd.asc", true); },
       "ERROR: File does not exist: " + (dir / "nowhere/../rd.asc") + " \n"},
      {"a directory passes the query and fails the read",
       [&] { return param("", dir / "sub", false); },
       "ERROR: Reading parameter from " + (dir / "sub") + " failed with: read " + (dir / "sub") +
           ": Is a directory \n"},

      {"no settings", [&] { return env({}); }, ""},
      {"later name replaces earlier, value after the first =, untrimmed",
       [&] {
         return env({"A=1", "B==b", "A=2", "c_9= x "});
       },
       "A=2;B==b;c_9= x ;"},
      {"name of 64 characters, value of 4096 bytes",
       [&] { return env({name64 + "=" + value4096}); }, name64 + "=" + value4096 + ";"},
      {"no = at all: the whole list is named",
       [&] {
         return env({"A=1", "B"});
       },
       "ERROR: Invalid environment configuration provided: [A=1 B] \n"},
      {"empty name", [&] { return env({"=x"}); }, name_rule + "[=x] \n"},
      {"name of 65 characters", [&] { return env({name64 + "N=x"}); },
       name_rule + "[" + name64 + "N=x] \n"},
      {"name with -",
       [&] {
         return env({"A=1", "A-B=x"});
       },
       name_rule + "[A=1 A-B=x] \n"},
      {"name with a non-ASCII letter", [&] { return env({"\xC3\x84=x"}); },
       name_rule + "[\xC3\x84=x] \n"},
      {"blank value", [&] { return env({"A=  "}); }, value_rule + "[A=  ] \n"},
      {"value of Unicode white space only", [&] { return env({"A=\xE3\x80\x80"}); },
       value_rule + "[A=\xE3\x80\x80] \n"},
      {"value of 4097 bytes", [&] { return env({"A=" + value4096 + "v"}); },
       value_rule + "[A=" + value4096 + "v] \n"},
      {"2000 three-byte characters are 6000 bytes", [&] { return env({"A=" + euros}); },
       value_rule + "[A=" + euros + "] \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.run(), c.want);
  }
}

TEST(ParamsTest, CleanPath) {
  for (const auto& [in, want] : std::vector<std::pair<std::string, std::string>>{
           {"a//b/./c", "a/b/c"},
           {"a/b/../c/", "a/c"},
           {"a/..", "."},
           {"../x/./y", "../x/y"},
           {"/../etc//f", "/etc/f"},
           {"./", "."},
       }) {
    EXPECT_EQ(CleanPath(in), want) << in;
  }
}

}  // namespace
}  // namespace krest
