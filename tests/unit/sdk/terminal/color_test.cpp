/*
 * Tests the colour switch and its helpers. DecideColors picks on or off from an environment
 * setting, a user setting and whether output goes to a console. ColorEnvSetting reads the
 * environment setting from two variables. InitColorSupport combines these into a global switch,
 * and the role functions such as SuccessColor consult that switch. Because the switch is
 * process-wide, tests that depend on it set it themselves first.
 */
#include "sdk/terminal/color.h"

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace sdk::terminal {
namespace {

// The cases set the precedence. The environment's "false" beats everything, then the user's
// "false", then either "true". With nothing recognised, the console flag decides. Other spellings
// count as unset, so {"yes", "", true} gives true through the console.
TEST(ColorDecisionTest, FollowsEnvironmentThenUserThenConsole) {
  struct Case {
    const char* env;
    const char* user;
    bool console;
    bool want;
  };
  const Case cases[] = {
      // The environment's "false" wins over everything, even on a console.
      {"false", "true", true, false},
      {"false", "", true, false},
      // The user's "false" wins unless the environment says "true".
      {"", "false", true, false},
      {"true", "false", false, true},
      // Either "true" turns colours on, also into a pipe.
      {"", "true", false, true},
      {"true", "", false, true},
      // Nothing set: the console decides.
      {"", "", true, true},
      {"", "", false, false},
      // Other spellings count as unset.
      {"TRUE", "yes", false, false},
      {"yes", "", true, true},
      {"", "False", true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecideColors(c.env, c.user, c.console), c.want)
        << "env=" << c.env << " user=" << c.user << " console=" << c.console;
  }
}

// ARVCTL_COLOR is used only when it is non-empty; an empty value falls through to ZEPHRA_COLOR.
// With neither set, the result is the empty string.
TEST(ColorDecisionTest, EnvironmentSettingPrefersArvctlOverZephra) {
  platform::MapEnvironment env;
  EXPECT_EQ(ColorEnvSetting(env), "");
  env.Set("ZEPHRA_COLOR", "true");
  EXPECT_EQ(ColorEnvSetting(env), "true");
  env.Set("ARVCTL_COLOR", "");  // empty counts as unset
  EXPECT_EQ(ColorEnvSetting(env), "true");
  env.Set("ARVCTL_COLOR", "false");
  EXPECT_EQ(ColorEnvSetting(env), "false");
}

// Sets colour variables of the process for one test and puts them back.
class ColorEnvTest : public ::testing::Test {
 protected:
  // std::optional keeps "unset" apart from "set but empty". Each variable is then unset, so every
  // test starts with neither present.
  void SetUp() override {
    for (const char* name : {"ARVCTL_COLOR", "ZEPHRA_COLOR"}) {
      const char* v = std::getenv(name);
      saved_.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
      ::unsetenv(name);
    }
  }
  // Unsets the variables that were absent before. InitColorSupport("") then recomputes the global
  // switch from the restored environment, so the last test's setting does not leak.
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
    InitColorSupport("");
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// InitColorSupport reads the variables when it is called, so each step changes the environment
// before calling it. Its argument is the user setting.
TEST_F(ColorEnvTest, InitColorSupportSetsTheSwitchForEveryRole) {
  ::setenv("ARVCTL_COLOR", "false", 1);
  InitColorSupport("true");
  EXPECT_FALSE(ColorsEnabled());
  EXPECT_EQ(SuccessColor("OK"), "OK");

  ::unsetenv("ARVCTL_COLOR");
  ::setenv("ZEPHRA_COLOR", "true", 1);
  InitColorSupport("");
  EXPECT_TRUE(ColorsEnabled());
  EXPECT_EQ(SuccessColor("OK"), "\x1b[32;1mOK\x1b[0m");

  ::unsetenv("ZEPHRA_COLOR");
  InitColorSupport("true");  // output into a pipe still gets colours
  EXPECT_EQ(FailureColor("FAILED"), "\x1b[31;1mFAILED\x1b[0m");

  InitColorSupport("false");
  EXPECT_EQ(FailureColor("FAILED"), "FAILED");
}

// SetColorsOff(false) forces colours on whatever the environment says. Each role must give the
// escape prefix, its codes, the text and a reset, and Decolorize must undo exactly that.
TEST(ColorRoleTest, EachRoleWrapsInItsSequence) {
  SetColorsOff(false);
  struct Case {
    std::string (*role)(std::string_view);
    const char* codes;
  };
  const Case cases[] = {
      {HeaderColor, "1"},        {CommandColor, "33;1"},
      {FailureColor, "31;1"},    {SuccessColor, "32;1"},
      {EntityNameColor, "36;1"}, {PromptColor, "36;1"},
      {WarningColor, "35;1"},    {TableContentHeaderColor, "36;1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.role("x y"), std::string("\x1b[") + c.codes + "mx y\x1b[0m");
    EXPECT_EQ(Decolorize(c.role("x y")), "x y");
  }
  // Empty text is still wrapped in the prefix and the reset.
  EXPECT_EQ(Colorize("", kBold), "\x1b[1m\x1b[0m");
  SetColorsOff(true);
  for (const auto& c : cases) EXPECT_EQ(c.role("x y"), "x y");
}

// Per the cases, Decolorize removes sequences ending in m with up to two one- or two-digit
// numbers, plus a bare sequence ending in K. It leaves three numbers, a three-digit number, an
// empty number after ';', other final letters and a trailing lone escape as they are.
TEST(DecolorizeTest, RemovesOnlyColourSequences) {
  struct Case {
    const char* in;
    const char* want;
  };
  const Case cases[] = {
      {"\x1b[1mbold\x1b[0m", "bold"},
      {"\x1b[mplain\x1b[K", "plain"},
      {"a\x1b[36;1mb\x1b[0mc", "abc"},
      {"\x1b[38;5;1mx", "\x1b[38;5;1mx"},  // three numbers: not a colour sequence here
      {"\x1b[123mx", "\x1b[123mx"},
      {"\x1b[1;mx", "\x1b[1;mx"},
      {"\x1b[1Hx", "\x1b[1Hx"},
      {"100% \x1b", "100% \x1b"},
  };
  for (const auto& c : cases) EXPECT_EQ(Decolorize(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace sdk::terminal
