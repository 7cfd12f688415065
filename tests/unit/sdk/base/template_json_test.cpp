/*
 * Tests RenderTemplate's {{.name}} placeholders and the JSON helpers Encode, ReadInt, ReadText and
 * ParseFirst.
 */
#include <gtest/gtest.h>

#include "sdk/base/json.h"
#include "sdk/base/template.h"

namespace sdk {
namespace {

TEST(RenderTemplate, FillsNamedPlaceholders) {
  // A list value renders bracketed and space-separated, as %v does.
  auto r = RenderTemplate("VS '{{.vsName}}' is ambiguous: {{.crns}}\n",
                          {{"vsName", "a"}, {"crns", std::vector<std::string>{"c1", "c2"}}});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value(), "VS 'a' is ambiguous: [c1 c2]\n");
}

TEST(RenderTemplate, MissingOrNilValuesBecomeNoValue) {
  // An absent key (name) or a nil Value (p1) gives "<no value>", while an empty string gives
  // nothing; spaces inside the braces are allowed.
  auto r = RenderTemplate("{{.p1}}/{{ .name }}/{{.empty}}", {{"p1", Value()}, {"empty", ""}});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value(), "<no value>/<no value>/");
}

TEST(RenderTemplate, MalformedActionsAreErrors) {
  // Each one lacks something an action needs: closing braces, the leading dot, a single name, or
  // any name.
  for (const char* text : {"{{.p1", "{{p1}}", "{{.a b}}", "{{}}"}) {
    EXPECT_FALSE(RenderTemplate(text, {}).ok()) << text;
  }
}

TEST(JsonEncode, EscapesHtmlCharactersAndKeepsMemberOrder) {
  json::Json j = json::Json::object();
  j["z"] = "<a&b>";
  j["a"] = nullptr;
  j["list"] = json::Json::array({1, 2});
  // Members keep insertion order, not sorted; the second argument indents by that many spaces.
  EXPECT_EQ(json::Encode(j), R"({"z":"\u003ca\u0026b\u003e","a":null,"list":[1,2]})");
  EXPECT_EQ(json::Encode(j, 2),
            "{\n  \"z\": \"\\u003ca\\u0026b\\u003e\",\n  \"a\": null,\n  \"list\": [\n    1,\n    "
            "2\n  ]\n}");
}

// ReadInt and ReadText return true on failure: a whole number fills the target and gives false,
// while 2.5 for an int or a number for text is refused; a null member gives false and leaves the
// target at 9.
TEST(JsonDecode, AcceptsOnlyIntegersForIntFields) {
  auto obj = json::Parse(R"({"memory": 2.5, "cpu": 4, "name": 3, "missing": null})");
  ASSERT_TRUE(obj.ok());
  std::int64_t cpu = 0, memory = 0, missing = 9;
  std::string name;
  EXPECT_FALSE(json::ReadInt(obj.value(), "cpu", cpu));
  EXPECT_EQ(cpu, 4);
  EXPECT_TRUE(json::ReadInt(obj.value(), "memory", memory));
  EXPECT_TRUE(json::ReadText(obj.value(), "name", name));
  EXPECT_FALSE(json::ReadInt(obj.value(), "missing", missing));
  EXPECT_EQ(missing, 9);
}

TEST(JsonDecode, ParseFirstIgnoresTrailingContent) {
  auto j = json::ParseFirst(R"({"a":1} trailing)");
  ASSERT_TRUE(j.ok());
  EXPECT_EQ(j.value()["a"], 1);
  // Parse needs the whole text to be one value, while ParseFirst reads only the first; whitespace
  // alone is an error for both.
  EXPECT_FALSE(json::Parse(R"({"a":1} trailing)").ok());
  EXPECT_FALSE(json::ParseFirst("   ").ok());
}

}  // namespace
}  // namespace sdk
