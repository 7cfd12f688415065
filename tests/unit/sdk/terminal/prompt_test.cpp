/*
 * Tests prompts through a TerminalUI built on string streams, so input is not a console and each
 * answer is echoed after its question. Single and Choices build a prompt, and Resolve reads one
 * line, converts it to the destination's type and stores it. Resolve returns an empty Status on
 * success and an error otherwise. The tests pin down the exact question text, the default shown,
 * the complaint printed before asking again, and the error returned when NoLoop stops the loop or
 * input ends.
 */
#include "sdk/terminal/prompt.h"

#include <cstdint>
#include <sstream>

#include <gtest/gtest.h>

#include "sdk/terminal/color.h"
#include "sdk/terminal/ui.h"

namespace sdk::terminal {
namespace {

// Answers come from a string, as from a file or pipe: not a console, so every
// answer is echoed after its question.
class PromptTest : public ::testing::Test {
 protected:
  // Both SetUp and TearDown turn colours off, because the switch is global and a test that turns
  // it on must not affect the next one.
  void SetUp() override { SetColorsOff(true); }
  void TearDown() override { SetColorsOff(true); }
  // Only the content is replaced; str() leaves the stream's state flags as they are.
  void Input(const std::string& text) { in_.str(text); }
  std::unique_ptr<Prompt> Single(const std::string& message, PromptOptions options = {}) {
    return ui_.Prompt(message, options);
  }
  std::unique_ptr<Prompt> Choices(const std::string& message, std::vector<std::string> choices,
                                  PromptOptions options = {}) {
    return ui_.ChoicesPrompt(message, choices, options);
  }
  std::istringstream in_;
  std::ostringstream out_;
  std::ostringstream err_;
  // Declared after the three streams so they are already constructed when the UI takes them.
  TerminalUI ui_{in_, out_, err_};
};

// With NoLoop, a rejected answer returns its error instead of asking again.
PromptOptions NoLoop() {
  PromptOptions o;
  o.NoLoop = true;
  return o;
}

// The current value is the capital in the hint: false gives [y/N], and after "Y" sets true the
// next question shows [Y/n]. "maybe" draws the complaint and is asked again within the same
// Resolve. So three calls consume four lines.
TEST_F(PromptTest, YesNoShowsDefaultAndAsksAgainOnBadAnswers) {
  Input("\nY\nmaybe\nn\n");
  bool answer = false;
  EXPECT_FALSE(Single("Sure?")->Resolve(&answer));
  EXPECT_FALSE(answer);
  EXPECT_FALSE(Single("Sure?")->Resolve(&answer));
  EXPECT_TRUE(answer);
  EXPECT_FALSE(Single("Sure?")->Resolve(&answer));
  EXPECT_FALSE(answer);
  EXPECT_EQ(out_.str(),
            "Sure? [y/N]> \n"
            "Sure? [y/N]> Y\n"
            "Sure? [Y/n]> maybe\n"
            "Please enter 'y', 'n', 'yes' or 'no'.\n"
            "Sure? [Y/n]> n\n");
}

// With Required, the hint has no capital and an empty answer is refused. The uppercase "YES" is
// accepted.
TEST_F(PromptTest, RequiredYesNoRefusesAnEmptyAnswer) {
  Input("\nYES\n");
  bool answer = false;
  PromptOptions o;
  o.Required = true;
  EXPECT_FALSE(Single("Sure?", o)->Resolve(&answer));
  EXPECT_TRUE(answer);
  EXPECT_EQ(out_.str(), "Sure? [y/n]> \nPlease enter value.\nSure? [y/n]> YES\n");
}

// With colours on, only the complaint and the ">" marker are coloured; the question and the echoed
// answer stay plain.
TEST_F(PromptTest, ComplaintsAreRedAndTheMarkerCyan) {
  SetColorsOff(false);
  Input("x\n7\n");
  int n = 0;
  EXPECT_FALSE(Single("N")->Resolve(&n));
  EXPECT_EQ(n, 7);
  const std::string marker = "\x1b[36;1m>\x1b[0m ";
  EXPECT_EQ(out_.str(), "N (0)" + marker + "x\n\x1b[31;1mPlease enter a valid number.\x1b[0m\n" +
                            "N (0)" + marker + "7\n");
}

// The current value shows in parentheses, even when empty as "()", and Required or HideDefault
// drop it. A float 0.1f is shown as 0.1.
TEST_F(PromptTest, QuestionShowsTheCurrentValueUnlessHiddenOrRequired) {
  struct Case {
    bool required, hide_default;
    std::string current;
    const char* want;
  };
  const Case cases[] = {
      {false, false, "cur", "Q (cur)> \n"},
      {false, false, "", "Q ()> \n"},
      {true, false, "cur", "Q> \n"},
      {false, true, "cur", "Q> \n"},
  };
  for (const auto& c : cases) {
    out_.str("");
    Input("\n");
    PromptOptions o;
    o.Required = c.required;
    o.HideDefault = c.hide_default;
    o.NoLoop = true;
    std::string value = c.current;
    Single("Q", o)->Resolve(&value);
    EXPECT_EQ(out_.str(), c.want);
  }
  out_.str("");
  Input("\n\n");
  double d = 2.5;
  float f = 0.1f;
  Single("D")->Resolve(&d);
  Single("F")->Resolve(&f);
  EXPECT_EQ(out_.str(), "D (2.5)> \nF (0.1)> \n");
}

// Surrounding tab, carriage return and the multi-byte space characters around "nbsp" are trimmed.
// A line of only spaces counts as empty, so c keeps "keep".
TEST_F(PromptTest, AnswersAreTrimmedAndEmptyKeepsTheDefault) {
  Input("  spaced out \t\r\n\xc2\xa0nbsp\xe3\x80\x80\n   \n");
  std::string a = "x", b, c = "keep";
  EXPECT_FALSE(Single("A")->Resolve(&a));
  EXPECT_FALSE(Single("B")->Resolve(&b));
  EXPECT_FALSE(Single("C")->Resolve(&c));
  EXPECT_EQ(a, "spaced out");
  EXPECT_EQ(b, "nbsp");
  EXPECT_EQ(c, "keep");
}

// Lines are consumed in order. 300 wraps into int8, signs are accepted, and the unsigned maximum
// fits. With NoLoop, one past the int64 maximum, "0x10", -1 for an unsigned and "1.5" each fail as
// not a number. Failures leave the destination alone, so i64 stays 0 and u64 keeps its maximum.
TEST_F(PromptTest, IntegersOfEveryWidth) {
  Input("300\n-5\n+12\n18446744073709551615\n9223372036854775808\n0x10\n-1\n1.5\n");
  std::int8_t i8 = 0;
  std::int16_t i16 = 0;
  long l = 0;
  std::uint64_t u64 = 0;
  std::int64_t i64 = 0;
  EXPECT_FALSE(Single("i8")->Resolve(&i8));
  EXPECT_EQ(i8, static_cast<std::int8_t>(300)) << "stored into the width without a range check";
  EXPECT_FALSE(Single("i16")->Resolve(&i16));
  EXPECT_EQ(i16, -5);
  EXPECT_FALSE(Single("long")->Resolve(&l));
  EXPECT_EQ(l, 12);
  EXPECT_FALSE(Single("u64")->Resolve(&u64));
  EXPECT_EQ(u64, UINT64_MAX);
  for (const char* bad : {"past int64", "hex", "negative unsigned", "fraction"}) {
    // Only "negative unsigned" targets u64, so -1 is checked against an unsigned destination.
    Status err = bad == std::string("negative unsigned") ? Single(bad, NoLoop())->Resolve(&u64)
                                                         : Single(bad, NoLoop())->Resolve(&i64);
    ASSERT_TRUE(err) << bad;
    EXPECT_TRUE(err->Is(ErrInputNotNumber().kind())) << bad;
    EXPECT_EQ(err->message(), "input is not a number");
  }
  EXPECT_EQ(i64, 0);
  EXPECT_EQ(u64, UINT64_MAX);
}

// Two NoLoop calls consume "abc" and "1e400": a value beyond double's range is refused. "1e-400"
// is accepted and stores 0. The complaint text differs from the error message.
TEST_F(PromptTest, FloatingPointNumbers) {
  Input("1.5e3\n-0.25\nabc\n1e400\n1e-400\n");
  double d = 0;
  float f = 0;
  EXPECT_FALSE(Single("d")->Resolve(&d));
  EXPECT_EQ(d, 1500);
  EXPECT_FALSE(Single("f")->Resolve(&f));
  EXPECT_EQ(f, -0.25f);
  for (int i = 0; i < 2; ++i) {
    Status err = Single("bad", NoLoop())->Resolve(&d);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->message(), "input is not a floating point number");
  }
  EXPECT_FALSE(Single("tiny")->Resolve(&d));
  EXPECT_EQ(d, 0);
  out_.str("");
  Input("x\n2\n");
  EXPECT_FALSE(Single("d")->Resolve(&d));
  EXPECT_EQ(out_.str(), "d (0)> x\nPlease enter a valid floating number.\nd (0)> 2\n");
}

// A Value holder is converted by the kind it already holds and keeps that kind. For example, "no"
// parses as a bool and "5" stays unsigned.
TEST_F(PromptTest, DynamicHolderKeepsItsKind) {
  Input("7\nhello\nno\n2.5\n5\nx\n");
  Value i(std::int64_t{1}), s("old"), b(true), f(1.0), u(std::uint32_t{3});
  EXPECT_FALSE(Single("i")->Resolve(&i));
  EXPECT_FALSE(Single("s")->Resolve(&s));
  EXPECT_FALSE(Single("b")->Resolve(&b));
  EXPECT_FALSE(Single("f")->Resolve(&f));
  EXPECT_FALSE(Single("u")->Resolve(&u));
  EXPECT_EQ(i.kind(), Value::Kind::kInt);
  EXPECT_EQ(i.as_int(), 7);
  EXPECT_EQ(s.as_string(), "hello");
  EXPECT_EQ(b.kind(), Value::Kind::kBool);
  EXPECT_FALSE(b.as_bool());
  EXPECT_EQ(f.as_float(), 2.5);
  EXPECT_EQ(u.kind(), Value::Kind::kUint);
  EXPECT_EQ(u.as_uint(), 5u);
  // A failed conversion leaves the content alone.
  Status err = Single("i", NoLoop())->Resolve(&i);
  ASSERT_TRUE(err);
  EXPECT_EQ(err->message(), "input is not a number");
  EXPECT_EQ(i.as_int(), 7);
  // The question shows the holder's value like any other default.
  EXPECT_TRUE(out_.str().starts_with("i (1)> 7\ns (old)> hello\nb (true)> no\n")) << out_.str();
}

// Every case fails its destination check before reading, so nothing is printed and in_ is still at
// position 0. Choices refuse a bool and a list holder as destinations.
TEST_F(PromptTest, InvalidDestinationsFailBeforeAnythingIsWritten) {
  Input("answer\n");
  struct Case {
    Status err;
    const char* want;
  };
  std::string* no_text = nullptr;
  Value nil_holder;
  Value list_holder(Value::List{Value(1)});
  bool flag = false;
  const Case cases[] = {
      {Single("Q")->Resolve(no_text), "Q (invalid destination: nil)"},
      {Single("Q")->Resolve(nullptr), "Q (invalid destination: nil)"},
      {Single("Q")->Resolve(&nil_holder),
       "Q (invalid destination: pointer to an interface of an unknown type <nil>)"},
      {Single("Q")->Resolve(&list_holder),
       "Q (invalid destination: pointer to an interface of an unknown type []interface {})"},
      {Choices("Q", {"a"})->Resolve(&flag), "Q (unsupported destination type: *bool)"},
      {Choices("Q", {"a"})->Resolve(&list_holder), "Q (unsupported destination type: *sdk::Value)"},
      {Choices("Q", {"a"})->Resolve(no_text), "Q (invalid destination: nil)"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(c.err) << c.want;
    EXPECT_EQ(c.err->message(), c.want);
  }
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(in_.tellg(), 0) << "nothing was read";
}

// The validator is never called for an empty answer to an optional prompt. Its error text becomes
// the complaint before the question is asked again.
TEST_F(PromptTest, ValidatorRejectsNonEmptyAnswersAndIsNotCalledForEmptyOnes) {
  Input("\nbad\ngood\n");
  std::vector<std::string> seen;
  PromptOptions o;
  o.HideDefault = true;
  o.ValidateFunc = [&](const std::string& s) -> Status {
    seen.push_back(s);
    if (s == "bad") return Error("name is not valid");
    return Ok();
  };
  std::string value;
  EXPECT_FALSE(Single("Name", o)->Resolve(&value));
  EXPECT_EQ(value, "") << "an empty answer to an optional prompt is accepted";
  EXPECT_FALSE(Single("Name", o)->Resolve(&value));
  EXPECT_EQ(value, "good");
  EXPECT_EQ(seen, (std::vector<std::string>{"bad", "good"}));
  EXPECT_EQ(out_.str(), "Name> \nName> bad\nname is not valid\nName> good\n");

  // With NoLoop the validator's own error comes back.
  Input("bad\n");
  o.NoLoop = true;
  Status err = Single("Name", o)->Resolve(&value);
  ASSERT_TRUE(err);
  EXPECT_EQ(err->message(), "name is not valid");
}

// The question lists the choices numbered from 1, and the default number is the choice equal to
// the current value. "3" is out of range for two choices, and an empty answer keeps the preset.
TEST_F(PromptTest, ChoicesShowTheListAndAskAgainWithTheRangeComplaint) {
  Input("3\n2\n\n");
  std::string value = "a";
  EXPECT_FALSE(Choices("Pick", {"a", "b"})->Resolve(&value));
  EXPECT_EQ(value, "b");
  const std::string question = "Pick\n1. a\n2. b\nEnter a number (1)> ";
  EXPECT_EQ(out_.str(), question + "3\nPlease enter a number between 1 to 2.\n" + question + "2\n");
  value = "a";
  EXPECT_FALSE(Choices("Pick", {"a", "b"})->Resolve(&value));
  EXPECT_EQ(value, "a") << "an empty answer keeps the preset";
}

// With {"b","a","b"} and current "b", the default shown is 3, the last match. With no match it
// shows "()".
TEST_F(PromptTest, ChoicesDefaultNumberIsTheLastEqualChoiceOrEmpty) {
  Input("\n\n");
  std::string dup = "b", none = "zz";
  Choices("P", {"b", "a", "b"})->Resolve(&dup);
  Choices("P", {"a"})->Resolve(&none);
  EXPECT_EQ(out_.str(),
            "P\n1. b\n2. a\n3. b\nEnter a number (3)> \n"
            "P\n1. a\nEnter a number ()> \n");
}

// Required hides the default number, and both an empty answer and "x" draw the range complaint.
TEST_F(PromptTest, RequiredChoicesHideTheDefaultAndRefuseEmpty) {
  Input("\nx\n1\n");
  PromptOptions o;
  o.Required = true;
  std::string value = "a";
  EXPECT_FALSE(Choices("Pick", {"a", "b"}, o)->Resolve(&value));
  EXPECT_EQ(value, "a");
  const std::string question = "Pick\n1. a\n2. b\nEnter a number> ";
  const std::string complaint = "Please enter a number between 1 to 2.\n";
  EXPECT_EQ(out_.str(),
            question + "\n" + complaint + question + "x\n" + complaint + question + "1\n");
}

// Under NoLoop, "x", out-of-range 0 and 3, and an empty answer each return their own error kind;
// Required is what makes empty an error.
TEST_F(PromptTest, ChoicesWithNoLoopReturnTheInputErrors) {
  struct Case {
    const char* input;
    const Error& want;
  };
  const Case cases[] = {
      {"x\n", ErrInputNotNumber()},
      {"0\n", ErrInputOutOfRange()},
      {"3\n", ErrInputOutOfRange()},
      {"\n", ErrInputEmpty()},
  };
  for (const auto& c : cases) {
    Input(c.input);
    PromptOptions o = NoLoop();
    o.Required = true;
    std::string value;
    Status err = Choices("Pick", {"a", "b"}, o)->Resolve(&value);
    ASSERT_TRUE(err) << c.input;
    EXPECT_TRUE(err->Is(c.want.kind())) << c.input << " gave " << err->message();
  }
}

// "partial" has no line end, so C gets an EOF error and c stays empty. The stream stays at its
// end, so D and E fail at once instead of looping, though each still writes its question and a
// line end.
TEST_F(PromptTest, EndOfInputFailsEveryPromptAndDropsAPartialLine) {
  Input("x\ny\npartial");
  std::string a, b, c, d;
  EXPECT_FALSE(Single("A")->Resolve(&a));
  EXPECT_FALSE(Single("B")->Resolve(&b));
  Status err = Single("C")->Resolve(&c);
  ASSERT_TRUE(err);
  EXPECT_EQ(err->message(), "Could not read from input: EOF");
  EXPECT_TRUE(err->Is(kErrReadInput));
  EXPECT_EQ(c, "");
  // Even in a loop, and for a choices prompt, the read error ends the prompt.
  bool yes = false;
  EXPECT_TRUE(Single("D")->Resolve(&yes));
  EXPECT_TRUE(Choices("E", {"a"})->Resolve(&d));
  EXPECT_EQ(a, "x");
  EXPECT_EQ(b, "y");
  EXPECT_EQ(out_.str(), "A ()> x\nB ()> y\nC ()> \nD [y/N]> \nE\n1. a\nEnter a number ()> \n");
}

// From a non-console stream, the hidden answer is read and trimmed. The output gets only the
// question and a line end, never the answer.
TEST_F(PromptTest, HiddenInputFromAFileIsReadButNotEchoed) {
  Input("  s3cret \n");
  auto pw = ui_.AskForPassword("Password for %s", "me");
  ASSERT_TRUE(pw.ok());
  EXPECT_EQ(*pw, "s3cret");
  EXPECT_EQ(out_.str(), "Password for me> \n");
}

// Ask formats even without values, so "100%" ends in !(NOVERB). Confirm does not ask again after
// "maybe", and ConfirmWithDefault(true) takes an empty answer as yes. For SelectOne, empty gives
// -1, "2" gives the zero-based index 1, and the third call hits end of input.
TEST_F(PromptTest, ConvenienceOperations) {
  Input("hello\nmaybe\n\n\n2\n");
  auto asked = ui_.Ask("100%");
  ASSERT_TRUE(asked.ok());
  EXPECT_EQ(*asked, "hello");

  auto confirmed = ui_.Confirm("Delete %s?", "vs1");
  ASSERT_FALSE(confirmed.ok());
  EXPECT_EQ(confirmed.error().message(), "input must be 'y', 'n', 'yes' or 'no'");

  auto with_default = ui_.ConfirmWithDefault(true, "Go?");
  ASSERT_TRUE(with_default.ok());
  EXPECT_TRUE(*with_default);

  auto none = ui_.SelectOne({"a", "b"}, "Choose");
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(*none, -1);
  auto second = ui_.SelectOne({"a", "b"}, "Choose");
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(*second, 1);
  EXPECT_FALSE(ui_.SelectOne({"a"}, "Choose").ok()) << "input ended";

  // The message is always formatted, and the defaults are not shown.
  EXPECT_TRUE(out_.str().starts_with("100%!(NOVERB)> hello\nDelete vs1?> maybe\nGo?> \n"))
      << out_.str();
  EXPECT_NE(out_.str().find("Choose\n1. a\n2. b\nEnter a number> 2\n"), std::string::npos);
}

}  // namespace
}  // namespace sdk::terminal
