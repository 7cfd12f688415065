/*
 * Exercises RawJson, which parses JSON text and writes it back in a fixed layout: object members
 * sorted by key bytes, two-space indentation, numbers in their original spelling and a fixed set
 * of characters escaped. The tests cover that output, the inputs that are rejected, how parse
 * errors give a line and column without quoting content, the nesting limit, bytes that are not
 * valid UTF-8, and the Find and Set calls on members.
 */
#include "sdk/configuration/raw_json.h"

#include <gtest/gtest.h>

#include <string>

namespace sdk::configuration {
namespace {

// Folds success and failure into one string so one case table can hold both; a failure becomes
// "error: " followed by the message.
std::string Rewrite(const std::string& in) {
  auto parsed = RawJson::Parse(in);
  if (!parsed) return "error: " + parsed.error().message();
  return parsed->Write();
}

TEST(RawJsonTest, WritesBackWhatItReadSortedAndIndented) {
  struct Case {
    const char* name;
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"nested objects sorted by byte order",
       R"({"b":1,"a":{"d":[1,"x"],"c":null},"B":true,"_":false})",
       "{\n  \"B\": true,\n  \"_\": false,\n  \"a\": {\n    \"c\": null,\n    \"d\": [\n      1,\n"
       "      \"x\"\n    ]\n  },\n  \"b\": 1\n}"},
      {"numbers keep their exact text",
       R"({"big":123456789012345678901234567890,"f":1.0000000000000002,"inf":1e400,)"
       R"("neg":-0,"e":2.5E-3,"one":1.0})",
       "{\n  \"big\": 123456789012345678901234567890,\n  \"e\": 2.5E-3,\n"
       "  \"f\": 1.0000000000000002,\n  \"inf\": 1e400,\n  \"neg\": -0,\n  \"one\": 1.0\n}"},
      {"empty containers", R"({"a":{},"b":[]})", "{\n  \"a\": {},\n  \"b\": []\n}"},
      {"last of repeated members wins", R"({"a":1,"a":2})", "{\n  \"a\": 2\n}"},
      {"escapes", R"(["<a&b>","\n\t\"\\\/","\u0001","\u00e9\ud83d\ude00","\u2028"])",
       "[\n  \"\\u003ca\\u0026b\\u003e\",\n  \"\\n\\t\\\"\\\\/\",\n  \"\\u0001\",\n"
       "  \"\xC3\xA9\xF0\x9F\x98\x80\",\n  \"\\u2028\"\n]"},
      {"lone surrogate becomes the replacement character", R"("\ud800x")", "\"\xEF\xBF\xBDx\""},
      {"invalid UTF-8 written back as read", "\"a\xFF<\xC3\"", "\"a\xFF\\u003c\xC3\""},
      {"scalars at top level", " 42 ", "42"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Rewrite(c.in), c.out);
  }
}

TEST(RawJsonTest, RejectsWhatIsNotJson) {
  // Covers truncation, trailing commas and garbage, leading zeros, incomplete numbers and escapes,
  // a raw control character in a string, single quotes, a leading byte-order mark and NaN; each
  // message must still give a line and column.
  const char* cases[] = {"",      "{",         R"({"a":})", "[1,]",       "01",
                         "1.",    "-",         "1e",        "\"\x01\"",   R"({"a":1} x)",
                         "tru",   R"("\q")",   "{'a':1}",   R"({"a" 1})", "\xEF\xBB\xBF{}",
                         "[1 2]", R"("\u12")", "NaN"};
  for (const char* c : cases) {
    SCOPED_TRACE(c);
    auto parsed = RawJson::Parse(c);
    ASSERT_FALSE(parsed.ok());
    EXPECT_NE(parsed.error().message().find("line 1, column"), std::string::npos)
        << parsed.error().message();
  }
}

TEST(RawJsonTest, ErrorNamesLineAndColumn) {
  auto parsed = RawJson::Parse("{\n  \"a\": 1,\n  \"b\": x\n}");
  ASSERT_FALSE(parsed.ok());
  EXPECT_NE(parsed.error().message().find("line 3, column 8"), std::string::npos)
      << parsed.error().message();
}

TEST(RawJsonTest, DeepNestingIsAnErrorNotACrash) {
  // A hundred thousand unclosed brackets must fail with an error rather than exhaust the stack,
  // while a depth of 100 is still accepted.
  std::string deep(100000, '[');
  EXPECT_FALSE(RawJson::Parse(deep).ok());
  std::string fine = std::string(100, '[') + std::string(100, ']');
  EXPECT_TRUE(RawJson::Parse(fine).ok());
}

TEST(RawJsonTest, InvalidBytesAndNulsAreKeptAsRead) {
  auto v = RawJson::Parse("{\"k\xFE\": \"a\xFF\\u0000b\\u0000\\u00ff\"}");
  ASSERT_TRUE(v.ok()) << v.error().message();
  ASSERT_EQ(v->members().size(), 1u);
  EXPECT_EQ(v->members()[0].first, "k\xFE");
  EXPECT_EQ(v->members()[0].second.text(), std::string("a\xFF\0b\0\xC3\xBF", 7));
  EXPECT_EQ(v->Write(), "{\n  \"k\xFE\": \"a\xFF\\u0000b\\u0000\xC3\xBF\"\n}");
}

TEST(RawJsonTest, ErrorsNameThePlaceInTheFileAndNoContent) {
  struct Case {
    std::string in;
    const char* where;
  };
  // Columns count the bytes of the input as given: in the first case the two raw bytes, the
  // six-character escape and "1e400" each keep their full width, putting x at column 25. The
  // 600-bracket input fails at column 514, before its end, and in the third case the raw newline
  // after "secret" is column 21.
  const Case cases[] = {
      // Positions after bytes and escapes that are rewritten before parsing.
      {"[\"\xFF\xFE\", \"\\u0000\", 1e400, x]", "line 1, column 25"},
      {std::string(600, '['), "line 1, column 514"},
      {"{\"IAMToken\": \"secret\n\"}", "line 1, column 21"},
  };
  for (const auto& c : cases) {
    auto parsed = RawJson::Parse(c.in);
    ASSERT_FALSE(parsed.ok());
    const std::string& message = parsed.error().message();
    EXPECT_NE(message.find(c.where), std::string::npos) << message;
    EXPECT_EQ(message.find("secret"), std::string::npos) << message;
    // The message must be built from the position alone, with no text containing "json.exception".
    EXPECT_EQ(message.find("json.exception"), std::string::npos) << message;
  }
}

TEST(RawJsonTest, SetReplacesEveryMemberOfTheName) {
  auto v = RawJson::Parse(R"({"t":"a","x":1,"t":"b"})").value();
  // Set leaves a single "t" holding the new value in place of both earlier members; Find compares
  // names case-sensitively and gives nullptr when none matches.
  v.Set("t", RawJson::String("new"));
  EXPECT_EQ(v.Write(), "{\n  \"t\": \"new\",\n  \"x\": 1\n}");
  ASSERT_NE(v.Find("t"), nullptr);
  EXPECT_EQ(v.Find("t")->text(), "new");
  EXPECT_EQ(v.Find("T"), nullptr);
}

}  // namespace
}  // namespace sdk::configuration
