/*
 * Checks ParseUrl on the pieces it splits a URL into and on how String joins them back, and that
 * each refusal is a UrlError whose message begins with parse and the quoted URL.
 */
#include "sdk/rest/url.h"

#include <gtest/gtest.h>

namespace sdk::rest {
namespace {

TEST(ParseUrlTest, PartsAsWrittenAndPutBackTogether) {
  struct Case {
    const char* raw;
    Url want;
    const char* string;
  };
  // The scheme is lowercased, but the path keeps its dot segments and the query stays
  // percent-encoded as written.
  const Case cases[] = {
      {"HTTPS://u:p@[::1]:8443/a/../b?x=%7e&y=a+b#f",
       {"https", "u:p@[::1]:8443", true, "/a/../b", "x=%7e&y=a+b", true, "f", true},
       "https://u:p@[::1]:8443/a/../b?x=%7e&y=a+b#f"},
      {"ftp://h/x", {"ftp", "h", true, "/x", "", false, "", false}, "ftp://h/x"},
      // Without scheme: a reference, whose scheme the HTTPS check refuses.
      {"127.0.0.1/v2/things?q=1",
       {"", "", false, "127.0.0.1/v2/things", "q=1", true, "", false},
       "127.0.0.1/v2/things?q=1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw);
    auto url = ParseUrl(c.raw);
    ASSERT_TRUE(url.ok()) << url.error().message();
    EXPECT_EQ(url->scheme, c.want.scheme);
    EXPECT_EQ(url->authority, c.want.authority);
    EXPECT_EQ(url->has_authority, c.want.has_authority);
    EXPECT_EQ(url->path, c.want.path);
    EXPECT_EQ(url->raw_query, c.want.raw_query);
    EXPECT_EQ(url->has_query, c.want.has_query);
    EXPECT_EQ(url->fragment, c.want.fragment);
    EXPECT_EQ(url->has_fragment, c.want.has_fragment);
    EXPECT_EQ(url->String(), c.string);
  }
}

TEST(ParseUrlTest, RefusalsNameTheUrl) {
  // A control character, a non-numeric port, an empty scheme and a port above 65535 are each
  // refused.
  for (const char* raw : {"https://h/p\x7f", "https://h:port/", ":no-scheme", "https://h:99999/"}) {
    SCOPED_TRACE(raw);
    auto url = ParseUrl(raw);
    ASSERT_FALSE(url.ok());
    EXPECT_EQ(url.error().message().rfind("parse \"", 0), 0u) << url.error().message();
    EXPECT_TRUE(url.error().Is("UrlError"));
  }
}

}  // namespace
}  // namespace sdk::rest
