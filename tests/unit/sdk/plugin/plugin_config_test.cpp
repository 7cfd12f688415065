/*
 * Tests PluginConfig, which reads a JSON object from its file on first access and converts values
 * through typed getters. Each Set or Erase writes the whole object back, sorted. The fixture keeps
 * the file under a temporary directory and records every error passed to the fatal handler, so a
 * load failure can be checked as reported once. Content that is not an object is moved to a .bak
 * file with a warning, while a path that cannot be read goes to the fatal handler.
 * MemoryConfigStore gives the same getters over values held in memory.
 */
#include "sdk/plugin/plugin_config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sdk/platform/files.h"
#include "unit/sdk/configuration/temp_dir.h"

namespace sdk::plugin {
namespace {

using testing_support::Mode;
using testing_support::ReadAll;
using testing_support::TempDir;
using testing_support::WriteAll;

// One object holding every shape the getters are tested on: numbers, numeric and boolean text,
// base prefixes, out-of-range values, null, lists and maps.
constexpr const char* kValues = R"({
  "num": 4443, "half": 0.5, "t": true, "list": [1, 2], "hex": "0x1F", "f29": 2.9,
  "s29": "2.9", "yes": "yes", "T": "T", "zero": "0", "oct": "017", "o": "0o17",
  "bin": "-0b101", "neg": "-12", "huge": 1e300, "bad_oct": "09", "big_int": 9223372036854775808,
  "minus_f": -2.9, "sci": "1.5e3", "plus": "+4", "too_big": "1e400", "word": "abc",
  "nul": null, "map": {"b": "x", "a": 1}, "nested": {"a": [1]}, "strs": ["a", 1, true],
  "mixed": ["a", [1]], "ints": ["0x10", 3, 2.5], "floats": ["1.5", 2], "tiny": 0.000001,
  "large": 1e21
})";

class PluginConfigTest : public ::testing::Test {
 protected:
  std::string path() const { return tmp_ / "plugins/krest/config.json"; }
  std::unique_ptr<PluginConfig> NewConfig() {
    // Every config made here passes fatal errors into fatal_ instead of ending the process.
    return NewPluginConfig(path(), [this](const Error& e) { fatal_.push_back(e); });
  }
  // The values are written before the config is made, so its first access loads them.
  std::unique_ptr<PluginConfig> WithValues() {
    WriteAll(path(), kValues);
    return NewConfig();
  }

  TempDir tmp_;
  std::vector<Error> fatal_;
};

TEST_F(PluginConfigTest, GetStringConvertsTextNumbersAndBooleans) {
  auto config = WithValues();
  struct Case {
    const char* key;
    const char* value;
    bool fails;
  };
  // Numbers become text without an exponent, so 1e21 gives 1000000000000000000000 and 0.000001
  // stays decimal. Lists and maps fail, while missing and null keys give an empty string and no
  // error.
  const Case cases[] = {
      {"word", "abc", false},      {"num", "4443", false},
      {"half", "0.5", false},      {"t", "true", false},
      {"tiny", "0.000001", false}, {"large", "1000000000000000000000", false},
      {"minus_f", "-2.9", false},  {"list", "", true},
      {"map", "", true},           {"missing", "", false},
      {"nul", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    auto got = config->GetString(c.key);
    EXPECT_EQ(got.value, c.value);
    EXPECT_EQ(got.error.has_value(), c.fails);
  }
  EXPECT_EQ(config->GetStringWithDefault("missing", "d").value, "d");
  // The default replaces the value both when the key is missing and when conversion fails.
  EXPECT_EQ(config->GetStringWithDefault("list", "d").value, "d");
}

TEST_F(PluginConfigTest, TypeErrorNamesKeyExpectedTypeAndFoundType) {
  auto config = WithValues();
  auto got = config->GetString("list");
  ASSERT_TRUE(got.error);
  EXPECT_TRUE(got.error->Is(kPluginConfigInvalidTypeError));
  // The message names the key, the wanted type and the JSON type found; a list of mixed elements
  // is reported simply as list.
  EXPECT_EQ(got.error->message(),
            "plugin config: invalid type of value for key 'list', expected type string, but got "
            "list");
  EXPECT_EQ(config->GetBool("num").error->message(),
            "plugin config: invalid type of value for key 'num', expected type bool, but got "
            "number");
  EXPECT_EQ(config->GetIntSlice("strs").error->message(),
            "plugin config: invalid type of value for key 'strs', expected type list of int, but "
            "got list");
}

TEST_F(PluginConfigTest, GetBoolAcceptsOnlyBooleansAndTheirSpellings) {
  auto config = WithValues();
  struct Case {
    const char* key;
    bool value;
    bool fails;
  };
  // The text spellings T and 0 convert but yes does not, and numbers are refused rather than read
  // as true or false.
  const Case cases[] = {{"t", true, false},       {"T", true, false},   {"zero", false, false},
                        {"yes", false, true},     {"num", false, true}, {"list", false, true},
                        {"missing", false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    auto got = config->GetBool(c.key);
    EXPECT_EQ(got.value, c.value);
    EXPECT_EQ(got.error.has_value(), c.fails);
  }
  EXPECT_TRUE(config->GetBoolWithDefault("yes", true).value) << "the default on failure";
}

TEST_F(PluginConfigTest, GetIntTruncatesNumbersAndReadsBasePrefixes) {
  auto config = WithValues();
  struct Case {
    const char* key;
    std::int64_t value;
    bool fails;
  };
  // Numbers are truncated toward zero, so 2.9 gives 2 and -2.9 gives -2. Text is read with its
  // base prefix: 0x1F is 31, 017 and 0o17 are 15, and -0b101 is -5. Text with a fraction fails, as
  // do 09 with a digit outside octal, booleans, 1e300, and 9223372036854775808, one past the
  // largest int64.
  const Case cases[] = {
      {"num", 4443, false},  {"f29", 2, false},  {"minus_f", -2, false}, {"hex", 31, false},
      {"oct", 15, false},    {"o", 15, false},   {"bin", -5, false},     {"neg", -12, false},
      {"plus", 4, false},    {"zero", 0, false}, {"s29", 0, true},       {"bad_oct", 0, true},
      {"t", 0, true},        {"huge", 0, true},  {"big_int", 0, true},   {"word", 0, true},
      {"missing", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    auto got = config->GetInt(c.key);
    EXPECT_EQ(got.value, c.value);
    EXPECT_EQ(got.error.has_value(), c.fails);
  }
  EXPECT_EQ(config->GetIntWithDefault("s29", 7).value, 7);
}

TEST_F(PluginConfigTest, GetFloatReadsNumbersAndNumericText) {
  auto config = WithValues();
  struct Case {
    const char* key;
    double value;
    bool fails;
  };
  // The text 1.5e3 gives 1500, while the text 1e400 overflows a double and fails.
  const Case cases[] = {{"half", 0.5, false}, {"num", 4443, false}, {"s29", 2.9, false},
                        {"sci", 1500, false}, {"plus", 4, false},   {"too_big", 0, true},
                        {"word", 0, true},    {"t", 0, true},       {"missing", 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    auto got = config->GetFloat(c.key);
    EXPECT_EQ(got.value, c.value);
    EXPECT_EQ(got.error.has_value(), c.fails);
  }
}

TEST_F(PluginConfigTest, ListAndMapGettersConvertEveryElementOrNone) {
  auto config = WithValues();
  EXPECT_EQ(config->GetSlice("list").value.size(), 2u);
  EXPECT_TRUE(config->GetSlice("word").error);
  // Each element is converted by the single-value rule, so 1 and true become text.
  EXPECT_EQ(config->GetStringSlice("strs").value, (std::vector<std::string>{"a", "1", "true"}));
  auto mixed = config->GetStringSlice("mixed");
  EXPECT_TRUE(mixed.value.empty()) << "one element that fails makes the whole list fail";
  EXPECT_TRUE(mixed.error);
  // The text 0x10 gives 16 and 2.5 is truncated to 2.
  EXPECT_EQ(config->GetIntSlice("ints").value, (std::vector<std::int64_t>{16, 3, 2}));
  EXPECT_EQ(config->GetFloatSlice("floats").value, (std::vector<double>{1.5, 2}));
  // A missing key gives an empty list and no error.
  EXPECT_TRUE(config->GetIntSlice("missing").value.empty());
  EXPECT_FALSE(config->GetIntSlice("missing").error);

  auto map = config->GetStringMap("map");
  ASSERT_EQ(map.value.size(), 2u);
  // GetStringMap keeps values as JSON, so a is still the number 1.
  EXPECT_EQ(map.value["a"], 1);
  EXPECT_TRUE(config->GetStringMap("list").error);
  EXPECT_EQ(config->GetStringMapString("map").value,
            (std::map<std::string, std::string>{{"a", "1"}, {"b", "x"}}));
  // The nested list cannot become text, so the whole map fails and comes back empty.
  EXPECT_TRUE(config->GetStringMapString("nested").error);
  EXPECT_TRUE(config->GetStringMapString("nested").value.empty());
}

TEST_F(PluginConfigTest, NullAndMissingKeysHoldNothing) {
  auto config = WithValues();
  EXPECT_FALSE(config->Get("nul").has_value());
  // A null value counts as absent: Get holds nothing and Exists is false.
  EXPECT_FALSE(config->Exists("nul"));
  EXPECT_FALSE(config->Exists("missing"));
  EXPECT_TRUE(config->Exists("word"));
  EXPECT_EQ(config->GetWithDefault("missing", "fallback"), "fallback");
  EXPECT_EQ(config->GetWithDefault("word", "fallback"), "abc");
}

TEST_F(PluginConfigTest, MissingFileIsCreatedEmptyOnFirstAccess) {
  auto config = NewConfig();
  // Making the config reads nothing. The file is created as {} with mode 0600 only when GetString
  // first needs the values.
  EXPECT_FALSE(platform::FileExists(path())) << "nothing is read before the first access";
  EXPECT_EQ(config->GetString("broker_url").value, "");
  EXPECT_EQ(ReadAll(path()), "{}");
  EXPECT_EQ(Mode(path()), 0600u);
  EXPECT_TRUE(fatal_.empty());
}

TEST_F(PluginConfigTest, SetAndEraseRewriteTheWholeFileSorted) {
  auto config = NewConfig();
  // Set returns no error on success and saves at once.
  EXPECT_FALSE(config->Set("tagging_url", "https://tags.example"));
  EXPECT_FALSE(config->Set("arvreg_port", "443"));
  EXPECT_FALSE(config->Set("broker_url", "https://broker.example"));
  EXPECT_FALSE(config->Set("extra", ConfigValue::parse(R"({"z": 1, "a": "<&>"})")));
  EXPECT_EQ(ReadAll(path()), R"({
  "arvreg_port": "443",
  "broker_url": "https://broker.example",
  "extra": {
    "a": "\u003c\u0026\u003e",
    "z": 1
  },
  "tagging_url": "https://tags.example"
})");
  EXPECT_EQ(Mode(path()), 0600u);

  EXPECT_FALSE(config->Erase("extra"));
  EXPECT_EQ(ReadAll(path()),
            "{\n  \"arvreg_port\": \"443\",\n  \"broker_url\": \"https://broker.example\",\n"
            "  \"tagging_url\": \"https://tags.example\"\n}");

  // Values come from memory, not from the file.
  WriteAll(path(), R"({"broker_url":"changed elsewhere"})");
  // After loading, getters read from memory, so a change written to the file from elsewhere shows
  // only in a new config.
  EXPECT_EQ(config->GetString("broker_url").value, "https://broker.example");
  EXPECT_EQ(NewConfig()->GetString("broker_url").value, "changed elsewhere");
}

TEST_F(PluginConfigTest, ContentThatIsNotAnObjectIsKeptBesideTheFile) {
  // A number beyond a double is refused by the JSON reader like a syntax error.
  const char* cases[] = {"[1, 2]", "not json at all", "\"text\"", "", R"({"n": 1e400})"};
  // The empty string is handled like any other content that is not an object.
  for (const char* content : cases) {
    SCOPED_TRACE(content);
    // The backup is removed between cases so each case checks its own copy.
    std::filesystem::remove(path() + ".bak");
    WriteAll(path(), content);
    auto config = NewConfig();
    EXPECT_FALSE(config->Exists("broker_url"));
    // The original bytes are kept unchanged in .bak with mode 0600, and the warning names that
    // path. A later Set writes a fresh object and leaves the backup alone.
    EXPECT_EQ(ReadAll(path() + ".bak"), content);
    EXPECT_EQ(Mode(path() + ".bak"), 0600u);
    std::string warning = config->LoadWarning();
    EXPECT_NE(warning.find(path() + ".bak"), std::string::npos) << warning;
    EXPECT_FALSE(config->Set("broker_url", "https://b.example"));
    EXPECT_EQ(ReadAll(path()), "{\n  \"broker_url\": \"https://b.example\"\n}");
    EXPECT_EQ(ReadAll(path() + ".bak"), content);
  }
  EXPECT_TRUE(fatal_.empty());
  EXPECT_EQ(NewConfig()->LoadWarning(), "") << "a readable file gives no warning";
}

TEST_F(PluginConfigTest, FileThatCannotBeLoadedStopsTheRunAndIsNeverWritten) {
  // A directory at the file's path makes loading fail.
  std::filesystem::create_directories(path());  // a directory where the file should be
  auto config = NewConfig();
  EXPECT_EQ(config->GetString("broker_url").value, "");
  ASSERT_EQ(fatal_.size(), 1u);
  // The handler gets one error that names the path. The later Set returns its own error without
  // calling the handler again, and the directory is left in place.
  EXPECT_NE(fatal_[0].message().find(path()), std::string::npos) << fatal_[0].message();
  auto err = config->Set("broker_url", "x");
  ASSERT_TRUE(err);
  EXPECT_EQ(err->message().rfind("Unable to save plugin config: ", 0), 0u) << err->message();
  EXPECT_EQ(fatal_.size(), 1u) << "reported once";
  EXPECT_TRUE(std::filesystem::is_directory(path()));
}

TEST_F(PluginConfigTest, SaveFailureIsReportedAndTheChangeStaysInMemory) {
  auto config = NewConfig();
  EXPECT_FALSE(config->Set("a", "1"));
  // A regular file where the plugin directory was makes the next save fail.
  std::filesystem::remove_all(tmp_ / "plugins/krest");
  WriteAll(tmp_ / "plugins/krest", "a file in the way");
  auto err = config->Set("b", "2");
  ASSERT_TRUE(err);
  EXPECT_EQ(err->message().rfind("Unable to save plugin config: ", 0), 0u) << err->message();
  // The failed save still leaves the new value in memory.
  EXPECT_EQ(config->GetString("b").value, "2");
}

TEST(PluginConfigDeathTest, DefaultFatalHandlerEndsWithStatusTwo) {
  // EXPECT_EXIT runs the handler in a child process and matches the message against its standard
  // error.
  EXPECT_EXIT(DefaultFatalHandler(Error("open /x/config.json: Permission denied")),
              ::testing::ExitedWithCode(2), "open /x/config.json: Permission denied");
}

// The store in memory sits under the same getters as the file.
TEST(MemoryConfigStoreTest, GettersAreThoseOfTheFile) {
  auto owned = std::make_unique<MemoryConfigStore>();
  // A reference is taken before ownership moves into PluginConfig, so the test can fill and
  // inspect the values directly.
  MemoryConfigStore& store = *owned;
  PluginConfig config(std::move(owned));
  // Values put straight into the store go through the same conversions as file contents: 5 becomes
  // text, a list fails, and null counts as missing.
  store.values = {{"n", 5}, {"list", ConfigValue::array({1})}, {"none", nullptr}};
  auto text = config.GetString("n");
  EXPECT_EQ(text.value, "5");
  EXPECT_FALSE(text.error);
  auto list = config.GetStringWithDefault("list", "d");
  EXPECT_EQ(list.value, "d");
  ASSERT_TRUE(list.error);
  EXPECT_EQ(list.error->message(),
            "plugin config: invalid type of value for key 'list', expected type string, but got "
            "list");
  EXPECT_FALSE(config.Exists("none"));
  EXPECT_EQ(config.GetIntWithDefault("none", 7).value, 7);
  EXPECT_FALSE(config.Set("k", "v"));
  // Set and Erase act on the store's map.
  EXPECT_EQ(store.values["k"], "v");
  EXPECT_FALSE(config.Erase("k"));
  EXPECT_EQ(store.values.count("k"), 0u);
}

}  // namespace
}  // namespace sdk::plugin
