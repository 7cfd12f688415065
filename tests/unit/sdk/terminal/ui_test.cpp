/*
 * Tests TerminalUI's output methods on string streams. Say, Warn and Ok write to the output
 * stream; Failed and Error write to the error stream. Writer gives raw access, and Table prints to
 * the output stream. Say and Failed format only when values are given, while Warn always formats.
 */
#include "sdk/terminal/ui.h"

#include <sstream>

#include <gtest/gtest.h>

#include "sdk/terminal/color.h"

namespace sdk::terminal {
namespace {

class UiTest : public ::testing::Test {
 protected:
  void SetUp() override { SetColorsOff(true); }
  void TearDown() override { SetColorsOff(true); }
  std::istringstream in_;
  std::ostringstream out_;
  std::ostringstream err_;
  TerminalUI ui_{in_, out_, err_};
};

TEST_F(UiTest, SayWritesLiterallyWithoutValuesWhileWarnAlwaysFormats) {
  ui_.Say("100% done");
  ui_.Say("%d%% of %s", 50, "disk");
  // Without values, Warn still formats, so "% d" is read as a verb with no argument.
  ui_.Warn("100% done");
  ui_.Warn("disk %s", "full");
  EXPECT_EQ(out_.str(),
            "100% done\n"
            "50% of disk\n"
            "100%!d(MISSING)one\n"
            "disk full\n");
  EXPECT_EQ(err_.str(), "");
}

TEST_F(UiTest, WarnAndOkUseTheirColours) {
  SetColorsOff(false);
  ui_.Warn("careful");
  ui_.Ok();
  EXPECT_EQ(out_.str(), "\x1b[35;1mcareful\x1b[0m\n\x1b[32;1mOK\x1b[0m\n");
}

TEST_F(UiTest, FailedWritesTheWordTheMessageAndABlankLineToTheErrorStream) {
  SetColorsOff(false);
  // FAILED comes first on its own line, then the message with its trailing line end kept, then a
  // line end and a blank line.
  ui_.Failed("Getting broker_url from config failed with: %s \n", "boom");
  EXPECT_EQ(err_.str(),
            "\x1b[31;1mFAILED\x1b[0m\n"
            "Getting broker_url from config failed with: boom \n"
            "\n"
            "\n");
  EXPECT_EQ(out_.str(), "");

  err_.str("");
  ui_.Failed("50% lost");  // no values: literal
  // Error writes its text literally, with no FAILED line and no blank line after it.
  ui_.Error("plain %s");
  EXPECT_EQ(err_.str(), "\x1b[31;1mFAILED\x1b[0m\n50% lost\n\nplain %s\n");
}

TEST_F(UiTest, WriterAddsNothingAndTablesGoToTheOutputStream) {
  ui_.Writer() << "{\"a\":1}";
  EXPECT_EQ(out_.str(), "{\"a\":1}");
  out_.str("");
  auto table = ui_.Table({"K", "V"});
  table->Add("k", "v");
  table->Print();
  EXPECT_EQ(out_.str(), "K   V   \nk   v   \n");
}

TEST_F(UiTest, WorksThroughTheInterface) {
  UI& ui = ui_;
  ui.Say("x %v", std::vector<std::string>{"a", "b"});
  ui.Say("y", std::vector<Value>{});
  EXPECT_EQ(out_.str(), "x [a b]\ny\n");
}

}  // namespace
}  // namespace sdk::terminal
