/*
 * Checks FormatValues against two tables of cases. In the second, mismatched verbs and arguments
 * are rendered inline as "%!" markers instead of failing. FormatFloatShortest and the JoinPrint
 * pair are tested directly.
 */
#include "sdk/base/format.h"

#include <gtest/gtest.h>

#include "sdk/base/value.h"

namespace sdk {
namespace {

// The format, the values it consumes in order, and the exact expected text.
struct FormatCase {
  const char* format;
  std::vector<Value> values;
  const char* want;
};

class FormatTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatTest, RendersLikeTheDefaultTextualForm) {
  const auto& c = GetParam();
  EXPECT_EQ(FormatValues(c.format, c.values), c.want);
}

// A list prints as [a b 3], map keys are sorted (b given first, a printed first), a record prints
// its fields in braces, %T names the type, and %.0f turns 0.5 into 0 and 153.49 into 153.
INSTANTIATE_TEST_SUITE_P(
    Verbs, FormatTest,
    ::testing::Values(FormatCase{"%s and %d", {"text", 42}, "text and 42"},
                      FormatCase{"%v|%v|%v|%v", {true, -7, 2.5, "x"}, "true|-7|2.5|x"},
                      FormatCase{"%v", {Value::List{"a", "b", 3}}, "[a b 3]"},
                      FormatCase{"%v", {std::vector<std::string>{}}, "[]"},
                      FormatCase{"%v", {Value::Map{{"b", 2}, {"a", "x"}}}, "map[a:x b:2]"},
                      FormatCase{"{params: %v}",
                                 {Value::Record("Parameters", {"k", false})},
                                 "{params: {k false}}"},
                      FormatCase{"%v", {Value()}, "<nil>"}, FormatCase{"%t", {false}, "false"},
                      FormatCase{"%T %T %T", {"s", 1, Value::List{}}, "string int []interface {}"},
                      FormatCase{"%.0fms", {153.49}, "153ms"}, FormatCase{"%.0fms", {0.5}, "0ms"},
                      FormatCase{"100%% done", {}, "100% done"},
                      FormatCase{"%5s|%-5s|%05d", {"ab", "cd", 42}, "   ab|cd   |00042"},
                      FormatCase{"%q", {"a\"b"}, "\"a\\\"b\""},
                      FormatCase{"%x %X", {255, 255}, "ff FF"},
                      FormatCase{"%v", {Error("boom")}, "boom"}));

// "100% done" has no "%%": "% d" reads as a space flag and the d verb with no argument, so only
// "one" follows the marker.
INSTANTIATE_TEST_SUITE_P(
    FaultyFormats, FormatTest,
    ::testing::Values(FormatCase{"%s %s", {"one"}, "one %!s(MISSING)"},
                      FormatCase{"plain", {"extra", 3}, "plain%!(EXTRA string=extra, int=3)"},
                      FormatCase{"%d", {"text"}, "%!d(string=text)"},
                      FormatCase{"%s", {7}, "%!s(int=7)"},
                      FormatCase{"100% done", {}, "100%!d(MISSING)one"},
                      FormatCase{"trailing %", {}, "trailing %!(NOVERB)"}));

// Gives the fewest digits that read back as the same double, as 0.1 + 0.2 shows; 123456 stays
// plain while 1e6 takes an exponent, 0.0001 stays plain while 0.00001 does not, and exponents have
// at least two digits.
TEST(FormatFloatShortest, MatchesTheDefaultForm) {
  struct {
    double d;
    const char* want;
  } cases[] = {{0.5, "0.5"},       {4443, "4443"},
               {1e21, "1e+21"},    {1e6, "1e+06"},
               {0.0001, "0.0001"}, {123456, "123456"},
               {0.00001, "1e-05"}, {-2.25, "-2.25"},
               {0, "0"},           {0.1 + 0.2, "0.30000000000000004"}};
  for (const auto& c : cases) EXPECT_EQ(FormatFloatShortest(c.d), c.want) << c.d;
}

// JoinPrint puts a space only between neighbours that are both non-strings (1 and 2); JoinPrintln
// puts one between all.
TEST(JoinPrint, SeparatesOnlyNonTextNeighbours) {
  EXPECT_EQ(JoinPrint({"a", "b", 1, 2, "c"}), "ab1 2c");
  EXPECT_EQ(JoinPrintln({"a", "b", 1}), "a b 1");
}

}  // namespace
}  // namespace sdk
