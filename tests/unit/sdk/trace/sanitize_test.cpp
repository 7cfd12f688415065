/*
 * Tests Sanitize, which replaces secret values in trace text with a placeholder. The cases cover
 * HTTP header lines, URL and form parameters, and JSON members with string values. They also cover
 * shapes seen in service answers: quoted commas, escaped quotes, unterminated values, and names
 * that only mention a secret. Expectations are written with "***" and expanded by H. The shape
 * test also checks that sanitising twice gives the same text, and a long-input test checks that
 * very large values are handled.
 */
#include "sdk/trace/sanitize.h"

#include <gtest/gtest.h>

namespace sdk::trace {
namespace {

// Must match the placeholder Sanitize writes, since H builds every expectation from it.
constexpr char kHidden[] = "[PRIVATE DATA HIDDEN]";

std::string H(std::string s) {
  // Writes the placeholder as "***" in the expectations, for readability.
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    // compare with a length of 3 reads only what is left of s, so a check near the end cannot run
    // past the string.
    if (s.compare(i, 3, "***") == 0) {
      out += kHidden;
      // Skips the other two asterisks, and the loop's increment passes the third; for example
      // "a***b" becomes "a", the placeholder, then "b".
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
      // Names have any case and start a line; blanks around the colon are optional.
      {"authorization: Bearer t\n", "authorization: ***\n"},
      {"X-AUTH-TOKEN: t\n", "X-AUTH-TOKEN: ***\n"},
      {"Proxy-Authorization: Basic t\n", "Proxy-Authorization: ***\n"},
      {"Authorization:Bearer t\n", "Authorization: ***\n"},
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
       "{\n  \"Password\":\"***\",\n  \"apiKey\":\"***\",\n  \"passcode\":\"***\"\n}"},
      // The value ends at its closing quote; escaped quotes inside belong to it.
      {R"({"token":"a\"b","n":1})", R"({"token":"***","n":1})"},
      // Not a string value: left alone.
      {R"({"token":null,"apikey":12})", R"({"token":null,"apikey":12})"},
      {R"({"ims_token_expiry":"2030"})", R"({"ims_token_expiry":"2030"})"},
      {R"({"uaa_token":"u","ims_token":"i"})", R"({"uaa_token":"***","ims_token":"***"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(Sanitize(c.in), H(c.want)) << c.in;
}

// Secret shapes seen in real answers are hidden whole; names that only hold
// a secret word (its kind, count or expiry) stay readable. Sanitising the
// result again changes nothing, so text that passes two sinks reads the same.
TEST(Sanitize, SecretShapesAreHiddenAndOtherNamesKept) {
  struct Case {
    const char* what;
    std::string in, want;
  };
  const Case cases[] = {
      {"blank before the colon", R"({"access_token" : "AT", "expires_in" : 3600})",
       R"({"access_token":"***", "expires_in" : 3600})"},
      {"value holding commas", R"({"refresh_token":"a,b\",c","token_type":"Bearer"})",
       R"({"refresh_token":"***","token_type":"Bearer"})"},
      {"escaped backslash ends the value", R"({"token":"a\\","scope":"s"})",
       R"({"token":"***","scope":"s"})"},
      {"unterminated value hidden to the end", R"({"token":"abc, x: 1)", R"({"token":"***")"},
      {"secret names", R"({"api_key":"k","client_secret":"s","Authorization":"Bearer t"})",
       R"({"api_key":"***","client_secret":"***","Authorization":"***"})"},
      {"camel case and upper case", R"({"accessToken":"a","API-KEY":"b","ClientSecret":"c"})",
       R"({"accessToken":"***","API-KEY":"***","ClientSecret":"***"})"},
      {"JSON inside an error text",
       R"(Error response from server. Status code: 500; message: {"refresh_token":"RT,1"})",
       R"(Error response from server. Status code: 500; message: {"refresh_token":"***"})"},
      {"names about a secret stay",
       R"({"token_type":"Bearer","tokens_count":"3","ims_token_expiry":"9","secretary":"x"})",
       R"({"token_type":"Bearer","tokens_count":"3","ims_token_expiry":"9","secretary":"x"})"},
      {"stray quote before a member", R"(5" screen {"token":"t"})", R"(5" screen {"token":"***"})"},
      {"response headers",
       "HTTP/1.1 401 Unauthorized\r\nSet-Cookie: s=1; Path=/\r\nWWW-Authenticate: Bearer "
       "realm=\"r\"\r\nX-Api-Key : k\r\nProxy-Authorization: Basic p\r\nCookie: c=2\r\n"
       "Content-Type: text/plain\r\n\r\n",
       "HTTP/1.1 401 Unauthorized\r\nSet-Cookie: ***\r\nWWW-Authenticate: ***\r\nX-Api-Key: "
       "***\r\nProxy-Authorization: ***\r\nCookie: ***\r\nContent-Type: text/plain\r\n\r\n"},
      {"a bare CR inside a header value", "Authorization: Bearer a\rb\nAccept: x\n",
       "Authorization: ***\nAccept: x\n"},
      {"header names about a secret stay", "Token-Type: bearer\nX-Token-Count: 2\n",
       "Token-Type: bearer\nX-Token-Count: 2\n"},
      {"parameters", "grant_type=refresh_token&client_secret=s&api_key=k&access_token=a&n=1",
       "grant_type=refresh_token&client_secret=***&api_key=***&access_token=***&n=1"},
      {"parameter names about a secret stay", "token_type=bearer&expires_in=3&tokens_count=2",
       "token_type=bearer&expires_in=3&tokens_count=2"},
      {"URL query", "next_url: /v2/resource_instances?start=2&access_token=abc&limit=2",
       "next_url: /v2/resource_instances?start=2&access_token=***&limit=2"},
  };
  for (const auto& c : cases) {
    // SCOPED_TRACE labels any failure in this iteration with the case's description.
    SCOPED_TRACE(c.what);
    std::string once = Sanitize(c.in);
    EXPECT_EQ(once, H(c.want));
    // The second pass must find nothing to hide, so the placeholder itself must never look like a
    // secret value.
    EXPECT_EQ(Sanitize(once), once);
  }
}

TEST(Sanitize, LongTextsAreHandledWithoutDeepRecursion) {
  // Uses 2 MiB of 'a' in both a JSON string value and a final parameter value, so a scan that
  // recursed once per character would need a very deep stack.
  std::string big(2 * 1024 * 1024, 'a');
  std::string in = "{\"token\":\"" + big + "\"}\n" + "x=1&password=" + big;
  EXPECT_EQ(Sanitize(in), H("{\"token\":\"***\"}\nx=1&password=***"));
}

}  // namespace
}  // namespace sdk::trace
