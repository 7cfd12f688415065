#include "sdk/terminal/safe_text.h"

#include <sstream>

#include <gtest/gtest.h>

#include "sdk/terminal/color.h"
#include "sdk/terminal/table.h"
#include "sdk/terminal/ui.h"

namespace sdk::terminal {
namespace {

const std::string kFffd(kReplacementCharacter);

class SafeTextTest : public ::testing::Test {
 protected:
  void SetUp() override { SetColorsOff(true); }
  void TearDown() override { SetColorsOff(true); }
};

TEST_F(SafeTextTest, ControlsBecomeTheReplacementCharacter) {
  struct Case {
    std::string in;
    TextShape shape;
    std::string out;
  };
  const std::vector<Case> cases = {
      // Clear screen, window title, carriage return, DEL, a C1 CSI (U+009B).
      {"a\x1b[2Jb", TextShape::kLine, "a" + kFffd + "[2Jb"},
      {"\x1b]0;owned\x07x", TextShape::kLine, kFffd + "]0;owned" + kFffd + "x"},
      {"ok\rFAILED", TextShape::kMessage, "ok" + kFffd + "FAILED"},
      {"a\x7f"
       "b\xc2\x9b"
       "c",
       TextShape::kLine, "a" + kFffd + "b" + kFffd + "c"},
      // A byte that is not UTF-8 (a C1 control on an 8-bit terminal).
      {"a\x9b"
       "1m",
       TextShape::kLine, "a" + kFffd + "1m"},
      // Messages keep their line layout; a line does not.
      {"one\n\ttwo", TextShape::kMessage, "one\n\ttwo"},
      {"one\n\ttwo", TextShape::kLine, "one" + kFffd + kFffd + "two"},
      // A trace keeps the line ends of an HTTP dump, but no lone carriage return.
      {"HTTP/1.1 200 OK\r\nA: b\rOK\r\x1b[2J", TextShape::kTrace,
       "HTTP/1.1 200 OK\r\nA: b" + kFffd + "OK" + kFffd + kFffd + "[2J"},
      {"x\r\n", TextShape::kMessage, "x" + kFffd + "\n"},
      // Printable text, wide characters included, is left alone.
      {"日本 é ~", TextShape::kLine, "日本 é ~"},
  };
  for (const Case& c : cases) EXPECT_EQ(SafeText(c.in, c.shape), c.out) << c.in;
}

TEST_F(SafeTextTest, RoleColoursStayOnlyWhileColoursAreOn) {
  const std::string cyan = "\x1b[36;1mweb\x1b[0m";
  EXPECT_EQ(SafeText(cyan, TextShape::kLine), kFffd + "[36;1mweb" + kFffd + "[0m");
  SetColorsOff(false);
  EXPECT_EQ(SafeText(cyan, TextShape::kLine), cyan);
  // Other sequences never pass, colours on or off.
  EXPECT_EQ(SafeText("\x1b[30;47mx", TextShape::kLine), kFffd + "[30;47mx");
  EXPECT_EQ(EntityNameColor("a\nb"), "\x1b[36;1ma" + kFffd + "b\x1b[0m");
}

TEST_F(SafeTextTest, UiTableAndPromptWriteOutsideTextSafely) {
  std::istringstream in("2\n");
  std::ostringstream out, err;
  TerminalUI ui(in, out, err);
  ui.Say("name: %s", "x\x1b[2J");
  ui.Failed("%s", "boom\r\x1b]0;t\x07");
  EXPECT_EQ(out.str(), "name: x" + kFffd + "[2J\n");
  EXPECT_EQ(err.str(), "FAILED\nboom" + kFffd + kFffd + "]0;t" + kFffd + "\n\n");

  // One-line cells keep their row, and the replacement counts one cell.
  out.str("");
  auto table = ui.Table({"", ""});
  table->AddOneLine({"Name", "a\nb"});
  table->AddOneLine({"x\ty", "v"});
  table->Add("k", "1\n2");  // the table's own multi-line cell
  table->Print();
  EXPECT_EQ(out.str(), std::string(10, ' ') + "\n" +        //
                           "Name   a" + kFffd + "b   \n" +  //
                           "x" + kFffd + "y    v   \n" +    //
                           "k      1   \n" +                //
                           "       2   \n");

  out.str("");
  std::string chosen;
  ASSERT_FALSE(ui.ChoicesPrompt("Pick", {"web\x1b[1A", "db\ndb"})->Resolve(&chosen));
  EXPECT_EQ(chosen, "db\ndb");
  EXPECT_EQ(out.str(),
            "Pick\n1. web" + kFffd + "[1A\n2. db" + kFffd + "db\nEnter a number ()> 2\n");
}

}  // namespace
}  // namespace sdk::terminal
