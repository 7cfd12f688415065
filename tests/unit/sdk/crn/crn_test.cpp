/*
 * Checks Parse, which splits a CRN on ":" into ten segments (nine and eleven are rejected) and
 * splits the seventh, the scope, into ScopeType and Scope, and ToString, which joins the fields
 * again. The tests cover a full record, the allowed scope forms, round trips in which the written
 * form must parse back to an equal record, the empty string, the rejected shapes with their exact
 * messages, and the JSON conversions.
 */
#include "sdk/crn/crn.h"

#include <gtest/gtest.h>

namespace sdk::crn {
namespace {

TEST(CrnParseTest, FillsEveryPartAndRoundTrips) {
  const std::string text =
      "crn:v1:arvenna:public:krest:eu-de-1:a/6163378c:a2519c94-e7d7:vserver:web-1";
  auto crn = Parse(text);
  ASSERT_TRUE(crn.ok()) << crn.error().message();
  EXPECT_EQ(crn->Scheme, "crn");
  EXPECT_EQ(crn->Version, "v1");
  EXPECT_EQ(crn->CName, "arvenna");
  EXPECT_EQ(crn->CType, "public");
  EXPECT_EQ(crn->ServiceName, "krest");
  EXPECT_EQ(crn->Region, "eu-de-1");
  EXPECT_EQ(crn->ScopeType, "a");
  EXPECT_EQ(crn->Scope, "6163378c");
  EXPECT_EQ(crn->ServiceInstance, "a2519c94-e7d7");
  EXPECT_EQ(crn->ResourceType, "vserver");
  EXPECT_EQ(crn->Resource, "web-1");
  EXPECT_EQ(crn->ToString(), text);
}

TEST(CrnParseTest, ScopeForms) {
  struct Case {
    const char* text;
    const char* scope_type;
    const char* scope;
  };
  // Scope rules: an empty segment leaves both parts empty, "global" without a slash becomes Scope
  // with no type, "a/acc" splits at the slash, and "/" gives two empty parts; other slashless
  // words such as "account", and a third part, are rejected below.
  for (const Case& c :
       {Case{"crn:v1:c:t:s:r::inst::", "", ""}, Case{"crn:v1:c:t:s:r:global:inst::", "", "global"},
        Case{"crn:v1:c:t:s:r:a/acc:inst::", "a", "acc"},
        // "/" splits into two empty parts.
        Case{"crn:v1:c:t:s:r:/:inst::", "", ""}}) {
    SCOPED_TRACE(c.text);
    auto crn = Parse(c.text);
    ASSERT_TRUE(crn.ok()) << crn.error().message();
    EXPECT_EQ(crn->ScopeType, c.scope_type);
    EXPECT_EQ(crn->Scope, c.scope);
    EXPECT_EQ(crn->ServiceInstance, "inst");
  }
  EXPECT_EQ(Parse("crn:v1:c:t:s:r:global:inst::")->ToString(), "crn:v1:c:t:s:r:global:inst::");
  EXPECT_EQ(Parse("crn:v1:c:t:s:r:a/acc:inst::")->ToString(), "crn:v1:c:t:s:r:a/acc:inst::");
}

// A scope read as "/x" has no type; written as "x" alone it would be a CRN
// that does not parse.
TEST(CrnParseTest, WrittenFormParsesBackToTheSameRecord) {
  // Each scope here has a slash with one side empty, so ToString must keep the slash; writing
  // "/acc" as "acc" would give a slashless scope that is not "global" and does not parse.
  for (const char* text : {"crn:v1:c:t:s:r:/acc:inst::", "crn:v1:c:t:s:r:/:inst::",
                           "crn:v1:c:t:s:r:/global:inst::", "crn:v1:c:t:s:r:a/:inst::"}) {
    SCOPED_TRACE(text);
    auto crn = Parse(text);
    ASSERT_TRUE(crn.ok()) << crn.error().message();
    auto again = Parse(crn->ToString());
    ASSERT_TRUE(again.ok()) << crn->ToString() << ": " << again.error().message();
    EXPECT_EQ(*again, *crn);
  }
  EXPECT_EQ(Parse("crn:v1:c:t:s:r:/acc:inst::")->ToString(), "crn:v1:c:t:s:r:/acc:inst::");
}

TEST(CrnParseTest, EmptyTextIsAnEmptyCrn) {
  // Empty input is accepted and yields a default-constructed CRN rather than an error.
  auto crn = Parse("");
  ASSERT_TRUE(crn.ok());
  EXPECT_EQ(*crn, CRN{});
}

TEST(CrnParseTest, Rejections) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Wrong segment counts and any scheme other than lowercase "crn" give "malformed CRN"; a
  // correctly shaped string with a bad scope gives "malformed scope in CRN".
  for (const Case& c : {
           Case{"crn:v1:c:t:s:r:a/acc:inst:", "malformed CRN"},       // nine segments
           Case{"crn:v1:c:t:s:r:a/acc:inst:x:y:z", "malformed CRN"},  // eleven
           Case{"CRN:v1:c:t:s:r:a/acc:inst::", "malformed CRN"},      // scheme is case-sensitive
           Case{"urn:v1:c:t:s:r:a/acc:inst::", "malformed CRN"},
           Case{"web-frontend", "malformed CRN"},
           Case{"crn:v1:c:t:s:r:a/b/c:inst::", "malformed scope in CRN"},  // three scope parts
           Case{"crn:v1:c:t:s:r:account:inst::", "malformed scope in CRN"},
       }) {
    SCOPED_TRACE(c.text);
    auto crn = Parse(c.text);
    ASSERT_FALSE(crn.ok());
    EXPECT_EQ(crn.error().message(), c.message);
  }
}

TEST(CrnJsonTest, StringFormParsesOnRead) {
  CRN crn;
  // FromJson returns an error only on failure, so a false result means success; a string is parsed
  // into the fields, a bad CRN string yields Parse's message, and a number is refused. ToJson
  // writes the string form back.
  ASSERT_FALSE(FromJson(sdk::json::Json("crn:v1:c:t:s:r:a/acc:inst:type:res"), crn));
  EXPECT_EQ(crn.ServiceInstance, "inst");
  EXPECT_EQ(ToJson(crn), sdk::json::Json("crn:v1:c:t:s:r:a/acc:inst:type:res"));
  auto bad = FromJson(sdk::json::Json("crn:v1"), crn);
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->message(), "malformed CRN");
  EXPECT_TRUE(FromJson(sdk::json::Json(5), crn));
}

}  // namespace
}  // namespace sdk::crn
