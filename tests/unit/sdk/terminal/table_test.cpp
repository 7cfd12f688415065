/*
 * Tests the table made by NewTable. Add queues rows, and Print writes the heading on its first
 * call, then the rows added since. Each cell but the last in a row is padded to its column's
 * width, and every cell is followed by three spaces. Widths ignore colour sequences and count wide
 * East Asian characters as two cells. A cell with line breaks continues on extra lines.
 */
#include "sdk/terminal/table.h"

#include <sstream>

#include <gtest/gtest.h>

#include "sdk/terminal/color.h"

namespace sdk::terminal {
namespace {

class TableTest : public ::testing::Test {
 protected:
  void SetUp() override { SetColorsOff(true); }
  void TearDown() override { SetColorsOff(true); }
  std::ostringstream out_;
};

// The last column is not padded: "demo" under "Value" gets only the three spaces.
TEST_F(TableTest, AlignsColumnsToTheWidestEntryAndEndsEveryCellWithThreeSpaces) {
  auto t = NewTable(out_, {"Name", "Value"});
  t->Add("name", "demo");
  t->Add("CPU", "4");
  t->Print();
  EXPECT_EQ(out_.str(),
            "Name   Value   \n"
            "name   demo   \n"
            "CPU    4   \n");
}

// Padding uses the plain width: "ab" in a 4-wide column gets 2 filler plus 3 separator spaces.
// First cells get the entity-name colour, so an already-coloured cell is wrapped twice.
TEST_F(TableTest, ColoursHeadingsAndFirstCellsWithoutChangingAlignment) {
  SetColorsOff(false);
  auto t = NewTable(out_, {"Name", "Value"});
  t->Add(EntityNameColor("ab"), "v");
  t->Add("abcd", "w\nx");
  t->Print();
  const std::string bold = "\x1b[1m", cyan = "\x1b[36;1m", reset = "\x1b[0m";
  EXPECT_EQ(out_.str(), bold + "Name" + reset + "   " + bold + "Value" + reset + "   \n" +
                            // The coloured cell gets the filler of its plain text.
                            cyan + cyan + "ab" + reset + reset + "     v   \n" +  //
                            cyan + "abcd" + reset + "   w   \n" +                 //
                            // The continuation line's empty first cell is coloured too.
                            cyan + reset + "       x   \n");
}

// "日本" counts as 4 cells, so the column is 4 wide and "abc" gets one filler space.
TEST_F(TableTest, WideEastAsianCellsCountTwoCellsEach) {
  auto t = NewTable(out_, {"K", "V"});
  t->Add("日本", "x");
  t->Add("abc", "y");
  t->Print();
  EXPECT_EQ(out_.str(),
            "K      V   \n"
            "日本   x   \n"
            "abc    y   \n");
}

TEST_F(TableTest, MultiLineCellsSpreadOverRows) {
  auto t = NewTable(out_, {"A", "B", "C"});
  t->Add("x", "a\nb", "1\n2\n3");
  t->Print();
  EXPECT_EQ(out_.str(),
            "A   B   C   \n"
            "x   a   1   \n"
            "    b   2   \n"
            "        3   \n");
}

// Empty headings still print: 4 filler spaces plus 3 for the first column, and 3 for the last.
TEST_F(TableTest, EmptyHeadingsGiveALineOfFillerAndSeparators) {
  auto t = NewTable(out_, {"", ""});
  t->Add("Name", "x");
  t->Print();
  EXPECT_EQ(out_.str(), std::string(4 + 6, ' ') + "\n" + "Name   x   \n");
}

// A short row ends after its last cell, cells beyond the headings are dropped, and an empty row
// prints nothing.
TEST_F(TableTest, ShortRowsEndAfterTheirLastCellAndLongRowsAreCut) {
  auto t = NewTable(out_, {"Key", "Value"});
  t->Add("only");
  t->Add("a", "b", "beyond the columns");
  t->Add();  // nothing
  t->Print();
  EXPECT_EQ(out_.str(),
            "Key    Value   \n"
            "only   \n"
            "a      b   \n");
}

// Printed rows are never redrawn. "abcdef" widens the column only for rows printed after it, so
// "b" is padded to 6 while "a" was not.
TEST_F(TableTest, HeadingPrintedOnceAndWidthsGrowAcrossPrints) {
  auto t = NewTable(out_, {"K", "V"});
  t->Print();
  t->Print();
  EXPECT_EQ(out_.str(), "K   V   \n");
  t->Add("a", "1");
  t->Print();
  t->Add("abcdef", "2");
  t->Print();
  EXPECT_EQ(out_.str(),
            "K   V   \n"
            "a   1   \n"
            "abcdef   2   \n");
  t->Add("b", "3");
  t->Print();
  EXPECT_TRUE(out_.str().ends_with("abcdef   2   \nb        3   \n")) << out_.str();
}

}  // namespace
}  // namespace sdk::terminal
