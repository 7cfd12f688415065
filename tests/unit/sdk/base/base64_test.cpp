#include "sdk/base/base64.h"

#include <gtest/gtest.h>

namespace sdk {
namespace {

TEST(Base64, EncodesWithTheStandardAlphabetAndPadding) {
  EXPECT_EQ(EncodeBase64(""), "");
  EXPECT_EQ(EncodeBase64("a"), "YQ==");
  EXPECT_EQ(EncodeBase64("user:pa\xff\xfe"), "dXNlcjpwYf/+");
}

TEST(Base64, CheckNamesTheFirstIllegalByte) {
  const std::pair<const char*, int> cases[] = {
      // -1: valid
      {"", -1},         {"QQ==", -1},    {"QUI=", -1}, {"QUJD\r\n", -1}, {"QU\nJD\nQQ=\n=\n", -1},
      {"QUJ*", 3},      {"QUJDQ-==", 5},  // the URL alphabet is not the standard one
      {"Q===", 1},                        // padding after one symbol
      {"=QUJ", 0},      {"QQ=", 3},       // "==" cut short: the end of the input
      {"QQ=x", 2},                        // ... or a symbol in place of the second "="
      {"QQ==QQ==", 4},                    // data after the padding
      {"QUI=\n\nx", 6}, {"QQ", 0},        // a group cut short names where it began
      {"QUJDQUJ", 4},   {"QUJDQ", 4},
  };
  for (const auto& [text, offset] : cases) {
    auto s = CheckBase64(text);
    if (offset < 0) {
      EXPECT_FALSE(s.has_value()) << text << ": " << s->message();
    } else {
      ASSERT_TRUE(s.has_value()) << text;
      EXPECT_EQ(s->message(), "illegal base64 data at input byte " + std::to_string(offset))
          << text;
    }
  }
}

}  // namespace
}  // namespace sdk
