#include "sdk/base/json.h"

#include <gtest/gtest.h>

#include <string>

namespace sdk::json {
namespace {

// Every JSON text we write has its strings one way, whether from a record
// (Encode) or from a file kept as read (Quote).
TEST(JsonEscapeTest, OnePolicyForEveryString) {
  struct Case {
    std::string in;
    const char* out;
  };
  const Case cases[] = {
      {"<a&b>", R"("\u003ca\u0026b\u003e")"},
      {"\"\\/\b\f\n\r\t\x01\x7f", "\"\\\"\\\\/\\b\\f\\n\\r\\t\\u0001\x7f\""},
      {"\xE2\x80\xA8\xE2\x80\xA9", R"("\u2028\u2029")"},
      // An invalid byte is written as an escape; a real U+FFFD as itself.
      {"a\xFF\xEF\xBF\xBD\xC3", "\"a\\ufffd\xEF\xBF\xBD\\ufffd\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(Quote(c.in), c.out);
    EXPECT_EQ(Encode(Json(c.in)), c.out);
  }
  // Marks follow the order of writing: a member's name before its value.
  Json j = Json::object();
  j["n\xFF\xEF\xBF\xBD"] = Json::array({"\xEF\xBF\xBD", "\xFE"});
  j["z"] = "\xEF\xBF\xBD\xFD";
  EXPECT_EQ(Encode(j),
            "{\"n\\ufffd\xEF\xBF\xBD\":[\"\xEF\xBF\xBD\",\"\\ufffd\"],"
            "\"z\":\"\xEF\xBF\xBD\\ufffd\"}");
}

// Outside text may hold anything; the reader answers with an error, never by
// stopping the process. A number beyond a double is such an error.
TEST(JsonParseTest, UnreadableTextIsAnError) {
  for (const char* text :
       {"1e400", "{\"rows_count\": 4E294967296}", "[-1e999]", "{\"a\": 1", "nul", ""}) {
    SCOPED_TRACE(text);
    auto whole = Parse(text);
    ASSERT_FALSE(whole.ok());
    EXPECT_EQ(whole.error().kind(), "JsonSyntaxError");
    EXPECT_FALSE(whole.error().message().empty());
    auto first = ParseFirst(text);
    ASSERT_FALSE(first.ok());
    EXPECT_EQ(first.error().kind(), "JsonSyntaxError");
  }
  EXPECT_EQ(ParseFirst("{\"n\": 1e300} 1e400")->at("n"), Json(1e300));
}

// Copying and writing a value recurse once per level; deep nesting from
// outside must not exhaust the stack.
TEST(JsonParseTest, NestingDeeperThanTheLimitIsAnError) {
  auto nested = [](std::size_t depth, const char* open, const char* close) {
    std::string text;
    for (std::size_t k = 0; k < depth; ++k) text += open;
    text += "1";
    for (std::size_t k = 0; k < depth; ++k) text += close;
    return text;
  };
  for (auto [open, close] : {std::pair{"[", "]"}, std::pair{"{\"a\":", "}"}}) {
    SCOPED_TRACE(open);
    EXPECT_TRUE(Parse(nested(512, open, close)).ok());
    EXPECT_TRUE(ParseFirst(nested(512, open, close)).ok());
    for (std::size_t depth : {513, 200000}) {
      auto whole = Parse(nested(depth, open, close));
      ASSERT_FALSE(whole.ok());
      EXPECT_EQ(whole.error().message(), "exceeded max depth of 512 nested values");
      EXPECT_FALSE(ParseFirst(nested(depth, open, close)).ok());
    }
  }
}

}  // namespace
}  // namespace sdk::json
