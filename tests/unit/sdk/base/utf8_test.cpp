/*
 * Tests the UTF-8 helpers: the length of a valid sequence at an offset, the length of one
 * character with bad bytes counted singly, character counting, and encoding code points.
 */
#include "sdk/base/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace sdk {
namespace {

TEST(Utf8Test, ValidSequencesAndWhatIsNotOne) {
  struct Case {
    std::string text;
    std::size_t length;
  };
  const Case cases[] = {
      {"a", 1},
      {"\xC3\xA9", 2},
      {"\xE2\x82\xAC", 3},
      {"\xF0\x9F\x98\x80", 4},
      {"\xC0\xAF", 0},          // overlong
      {"\xE0\x80\xAF", 0},      // overlong
      {"\xED\xA0\x80", 0},      // surrogate
      {"\xF4\x90\x80\x80", 0},  // above U+10FFFF
      {"\x80", 0},              // stray continuation byte
      {"\xE2\x82", 0},          // cut short
      {"\xFF", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ValidUtf8Length(c.text, 0), c.length);
    // Where ValidUtf8Length gives 0, CharLength steps over one byte, so a scan always moves
    // forward.
    EXPECT_EQ(CharLength(c.text, 0), c.length == 0 ? 1u : c.length);
  }
  // The two cut-short bytes count as two characters, one per byte.
  EXPECT_EQ(CountChars("a\xC3\xA9\xFF\xE2\x82z"), 6u);  // a, é, and three invalid bytes, z
}

TEST(Utf8Test, EncodesCodePointsAndReplacesWhatIsNone) {
  std::string out;
  // 0x110000 lies past the last code point and is written as the last three bytes expected.
  for (std::uint32_t cp : {0x41u, 0xE9u, 0x20ACu, 0x1F600u, 0x110000u}) AppendUtf8(out, cp);
  EXPECT_EQ(out, "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBD");
}

}  // namespace
}  // namespace sdk
