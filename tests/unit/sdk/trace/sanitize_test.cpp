#include "sdk/trace/sanitize.h"

#include <gtest/gtest.h>

namespace sdk::trace {
namespace {

constexpr char kHidden[] = "[PRIVATE DATA HIDDEN]";

std::string H(std::string s) {
  // Writes the placeholder as "***" in the expectations, for readability.
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s.compare(i, 3, "***") == 0) {
      out += kHidden;
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

TEST(Sanitize, HeaderLines) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"GET / HTTP/1.1\r\nAuthorization: Bearer eyJhbGciOi.abc\r\nAccept: */*\r\n\r\n",
       "GET / HTTP/1.1\r\nAuthorization: ***\r\nAccept: */*\r\n\r\n"},
      {"X-Auth-Token: t1\nX-Auth-Refresh-Token: t2\nX-Auth: t3\n",
       "X-Auth-Token: ***\nX-Auth-Refresh-Token: ***\nX-Auth: ***\n"},
      {"Authorization: Basic abc", "Authorization: ***"},  // last line, no line end
      // Names have exact case, start a line and are followed by ": ".
      {"authorization: Bearer t\n", "authorization: Bearer t\n"},
      {"X-AUTH-TOKEN: t\n", "X-AUTH-TOKEN: t\n"},
      {"Proxy-Authorization: Basic t\n", "Proxy-Authorization: Basic t\n"},
      {"Authorization:Bearer t\n", "Authorization:Bearer t\n"},
      {"X-Authx y: t\n", "X-Authx y: t\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Sanitize(c.in), H(c.want)) << c.in;
}

TEST(Sanitize, Parameters) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"grant_type=refresh_token&refresh_token=RT.secret&x=1",
       "grant_type=refresh_token&refresh_token=***&x=1"},
      {"Password=p&apikey=k&PassCode=c&TOKEN=t", "Password=***&apikey=***&PassCode=***&TOKEN=***"},
      // Without a following "&" everything to the end of the text is hidden.
      {"POST /x?token=abc HTTP/1.1\r\nHost: h\r\n\r\nbody", "POST /x?token=***"},
      {"my_apikey=", "my_apikey=***"},
      {"tokens=1&token_type=bearer", "tokens=1&token_type=bearer"},
  };
  for (const auto& c : cases) EXPECT_EQ(Sanitize(c.in), H(c.want)) << c.in;
}

TEST(Sanitize, JsonMembers) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {R"({"access_token":"AT","refresh_token":"RT","token_type":"Bearer","expires_in":3600})",
       R"({"access_token":"***","refresh_token":"***","token_type":"Bearer","expires_in":3600})"},
      {"{\n  \"Password\": \"p w\",\n  \"apiKey\":\t\"k\",\n  \"passcode\": \"c\"\n}",
       "{\n  \"Password\":\"***\",\n  \"apiKey\":\"***\",\n  \"passcode\": \"c\"\n}"},
      // The value ends at the last quote before the next comma, quotes inside
      // included.
      {R"({"token":"a\"b","n":1})", R"({"token":"***","n":1})"},
      // Not a string value: left alone.
      {R"({"token":null,"apikey":12})", R"({"token":null,"apikey":12})"},
      {R"({"ims_token_expiry":"2030"})", R"({"ims_token_expiry":"2030"})"},
      {R"({"uaa_token":"u","ims_token":"i"})", R"({"uaa_token":"***","ims_token":"***"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(Sanitize(c.in), H(c.want)) << c.in;
}

TEST(Sanitize, LongTextsAreHandledWithoutDeepRecursion) {
  std::string big(2 * 1024 * 1024, 'a');
  std::string in = "{\"token\":\"" + big + "\"}\n" + "x=1&password=" + big;
  EXPECT_EQ(Sanitize(in), H("{\"token\":\"***\"}\nx=1&password=***"));
}

}  // namespace
}  // namespace sdk::trace
