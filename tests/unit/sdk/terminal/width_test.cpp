#include "sdk/terminal/width.h"

#include <gtest/gtest.h>

#include "sdk/terminal/color.h"

namespace sdk::terminal {
namespace {

TEST(AmbiguousWidthTest, LocaleOrOverrideDecides) {
  struct Case {
    std::map<std::string, std::string> env;
    bool wide;
  };
  const Case cases[] = {
      {{}, false},
      {{{"LANG", "ja_JP.UTF-8"}}, true},
      {{{"LANG", "zh_TW.UTF-8"}}, true},
      {{{"LANG", "ko"}}, true},
      {{{"LANG", "ZH-hans"}}, true},
      {{{"LANG", "de_DE.UTF-8"}}, false},
      {{{"LANG", "C.UTF-8"}}, false},
      {{{"LANG", "jam_JM"}}, false},  // only the language counts, not a prefix
      // LC_ALL over LC_CTYPE over LANG; empty values count as unset.
      {{{"LC_ALL", "en_US.UTF-8"}, {"LANG", "ja_JP.UTF-8"}}, false},
      {{{"LC_CTYPE", "ko_KR.UTF-8"}, {"LANG", "en_US"}}, true},
      {{{"LC_ALL", ""}, {"LC_CTYPE", "ja_JP"}}, true},
      // The override beats the locale, both ways; other values are ignored.
      {{{"KREST_AMBIGUOUS_WIDTH", "2"}, {"LANG", "en_US"}}, true},
      {{{"KREST_AMBIGUOUS_WIDTH", "1"}, {"LANG", "ja_JP"}}, false},
      {{{"KREST_AMBIGUOUS_WIDTH", "3"}, {"LANG", "ja_JP"}}, true},
  };
  for (const auto& c : cases) {
    platform::MapEnvironment env(c.env);
    std::string desc;
    for (const auto& [k, v] : c.env) desc += k + "=" + v + " ";
    EXPECT_EQ(AmbiguousIsWide(env), c.wide) << desc;
  }
}

TEST(DisplayWidthTest, CountsTerminalCells) {
  struct Case {
    const char* text;
    int narrow;  // ambiguous characters one cell
    int wide;    // ambiguous characters two cells
  };
  const Case cases[] = {
      {"", 0, 0},
      {"abc", 3, 3},
      {"日本", 4, 4},                   // wide
      {"ＡＢ", 4, 4},                   // fullwidth
      {"e\u0301", 1, 1},                // combining accent
      {"a\u200bb", 2, 2},               // zero-width space
      {"\x07", 0, 0},                   // control character
      {"\u0378", 0, 0},                 // unassigned
      {"αβ", 2, 4},                     // Greek: ambiguous
      {"─┼", 2, 4},                     // box drawing: ambiguous
      {"\x1b[36;1m日本\x1b[0m", 4, 4},  // colour sequences count nothing
      {"a\xffz", 3, 3},                 // an invalid byte counts one
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DisplayWidth(c.text, false), c.narrow) << c.text;
    EXPECT_EQ(DisplayWidth(c.text, true), c.wide) << c.text;
  }
}

TEST(DisplayWidthTest, ColouredTextMeasuresLikePlainText) {
  SetColorsOff(false);
  EXPECT_EQ(DisplayWidth(EntityNameColor("my-server")), DisplayWidth("my-server"));
  EXPECT_EQ(DisplayWidth(HeaderColor("")), 0);
  SetColorsOff(true);
}

}  // namespace
}  // namespace sdk::terminal
