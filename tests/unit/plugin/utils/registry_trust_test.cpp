#include "plugin/utils/registry_trust.h"

#include <gtest/gtest.h>

#include "sdk/trace/printer.h"

namespace krest {
namespace {

sdk::rest::Response Challenge(const std::string& header_name, const std::string& value) {
  sdk::rest::Response r;
  r.status = 401;
  r.status_line = "HTTP/1.1 401 Unauthorized";
  r.headers.emplace("Content-Type", "application/json");
  if (!header_name.empty()) r.headers.emplace(header_name, value);
  return r;
}

TEST(NotaryChallenge, RealmServiceAndScope) {
  struct Case {
    const char* what;
    std::string header;
    std::string realm, service, scope;  // realm "!" when the header is invalid
  };
  const Case cases[] = {
      {"quoted",
       R"(Bearer realm="https://auth.example/token",service="notary.example",scope="repository:docker.io/ab/cd:pull")",
       "https://auth.example/token", "notary.example", "repository:docker.io/ab/cd:pull"},
      {"comma inside quotes", R"(Bearer realm="r",service="s",scope="repository:a/b:pull,push")",
       "r", "s", "repository:a/b:pull,push"},
      {"escapes", R"(Bearer realm="a\"b",service="x\\y",scope="\,")", "a\"b", "x\\y", ","},
      {"unquoted, blanks around elements", "  Bearer realm=r , scope=c,service=s  ", "r", "s", "c"},
      {"last of a repeated name wins", R"(Bearer realm="old",realm="new",service=s,scope=c)", "new",
       "s", "c"},
      {"a name alone has an empty value", "Bearer realm=r,service,scope=", "r", "", ""},
      {"equals sign in a value", R"(Bearer realm="https://a/t?x=1",service=s,scope=c)",
       "https://a/t?x=1", "s", "c"},
      {"scope missing", R"(Bearer realm="r",service="s")", "!", "", ""},
      {"names are case-sensitive", R"(Bearer Realm="r",service="s",scope="c")", "!", "", ""},
      {"another scheme", R"(Basic realm="r",service="s",scope="c")", "!", "", ""},
      {"empty", "", "!", "", ""},
  };
  auto tr = NewTranslator("en_US");
  sdk::trace::NullLogger logger;
  for (const auto& c : cases) {
    auto got = GetNotaryRealmServiceAndScope(Challenge("Www-Authenticate", c.header), *tr, logger);
    if (c.realm == "!") {
      ASSERT_FALSE(got.ok()) << c.what;
      EXPECT_EQ(got.error().message(), tr->Tr("invalidHeader"));
      continue;
    }
    ASSERT_TRUE(got.ok()) << c.what << ": " << got.error().message();
    EXPECT_EQ(got->realm, c.realm) << c.what;
    EXPECT_EQ(got->service, c.service) << c.what;
    EXPECT_EQ(got->scope, c.scope) << c.what;
  }
  EXPECT_FALSE(GetNotaryRealmServiceAndScope(Challenge("", ""), *tr, logger).ok());
}

TEST(RootJSON, DecodesKeysAndRootKeyIDs) {
  auto json = sdk::json::Json::parse(R"({"signed":{"keys":{
      "k1":{"keytype":"ecdsa","keyval":{"private":null,"public":"UFVC"}},
      "k2":{"keyval":{"public":"MjI="}}},
    "roles":{"root":{"keyids":["k2","k1"],"threshold":1},"targets":{"keyids":["k1"]}}}})");
  RootJSONResponse root;
  ASSERT_FALSE(FromJson(json, root).has_value());
  EXPECT_EQ(root.RootKeyIDs, (std::vector<std::string>{"k2", "k1"}));
  EXPECT_EQ(root.Keys["k1"].Public, "UFVC");
  EXPECT_EQ(root.Keys["k2"].Public, "MjI=");

  RootJSONResponse bad;
  EXPECT_TRUE(
      FromJson(sdk::json::Json::parse(R"({"signed":{"roles":{"root":{"keyids":"k"}}}})"), bad)
          .has_value());
}

}  // namespace
}  // namespace krest
