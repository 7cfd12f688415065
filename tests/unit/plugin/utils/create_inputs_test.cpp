/*
 * Tests how create inputs become request text. BuildImageParameters turns ImageInputs into body
 * parameters or a translated error, EncodeCreateBody writes a CreateRequestBody as compact JSON,
 * and ChooseResourceGroup picks a group ID by name or ID. Expected bodies are whole strings, so
 * member order, null members and character escaping are all fixed by these tests.
 */
#include "plugin/utils/create_inputs.h"

#include <gtest/gtest.h>

namespace krest {
namespace {

// This is the shared start of every expected body. It matches the name, target, group and plan
// that the loop puts into each CreateRequestBody.
constexpr const char* kBodyHead =
    R"({"name":"vs","target":"eu-de-1","resource_group":"rg","resource_plan_id":"plan",)";

TEST(CreateInputsTest, ImageParametersAndBodyText) {
  auto tr = NewTranslator("en_US");
  sdk::trace::NullLogger logger;
  const std::string definition = "-----BEGIN PGP MESSAGE-----\\n\\nhQ+/=<>&\\n-----END-----";
  struct Case {
    const char* what;
    // The fields are filled by position: SSH key, definition, image tag, settings and a flag. The
    // expected bodies show the flag as outboundOnly, while an empty definition and tag make a
    // platform image.
    ImageInputs in;
    std::string want;  // the body's text, or the error's
  };
  const std::vector<Case> cases = {
      {"platform image: SSH key sent, settings ignored",
       {"ssh-ed25519 AAAA k", "", "", {"A=1", "broken"}, true},
       std::string(kBodyHead) + R"("tags":null,"parameters":{"sshPublicKey":"ssh-ed25519 AAAA k",)"
                                R"("isCLIRequest":true,"environment":null,"outboundOnly":true}})"},
      {"platform image without SSH key",
       {},
       std::string(kBodyHead) +
           R"("tags":null,"parameters":{"isCLIRequest":true,"environment":null,)"
           R"("outboundOnly":false}})"},
      {"self-provided image: definition as a JSON string, no SSH key",
       {"ssh-ed25519 AAAA k", definition, "1.0", {"B=x y", "A=1", "B=2"}, false},
       std::string(kBodyHead) +
           R"("tags":null,"parameters":{"imageTag":"1.0","registrationDefinition":)"
           R"("-----BEGIN PGP MESSAGE-----\n\nhQ+/=\u003c\u003e\u0026\n-----END-----",)"
           R"("isCLIRequest":true,"environment":{"A":"1","B":"2"},"outboundOnly":false}})"},
      {"self-provided image without settings",
       {"", "x", "t", {}, false},
       std::string(kBodyHead) +
           R"("tags":null,"parameters":{"imageTag":"t","registrationDefinition":"x",)"
           R"("isCLIRequest":true,"environment":null,"outboundOnly":false}})"},
      {"definition without image tag",
       {"", definition, "", {}, false},
       "Both BYOI parameters --rd-path parameter, also -i parameter needs to be specified. Only "
       "one specified will cause failure. See command help"},
      {"image tag without definition",
       {"ssh-ed25519 AAAA k", "", "1.0", {}, false},
       "Both BYOI parameters --rd-path parameter, also -i parameter needs to be specified. Only "
       "one specified will cause failure. See command help"},
      {"bad setting of a self-provided image",
       {"", "x", "t", {"A=1", "B"}, false},
       "Invalid environment configuration provided: [A=1 B] \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto params = BuildImageParameters(logger, *tr, c.in);
    // An error case compares only the translated message and never reaches encoding.
    if (!params.ok()) {
      EXPECT_EQ(params.error().message(), c.want);
      continue;
    }
    // Passing std::nullopt for the tags produces "tags":null in every expected body.
    models::CreateRequestBody body{"vs", "eu-de-1", "rg", "plan", std::nullopt, params.value()};
    auto text = EncodeCreateBody(body, *tr);
    ASSERT_TRUE(text.ok()) << text.error().message();
    EXPECT_EQ(*text, c.want);
  }
}

// BuildImageParameters accepts each of these definitions and only encoding rejects them. This
// shows that the definition is placed into the body as JSON string content and checked there
// rather than re-escaped.
TEST(CreateInputsTest, DefinitionThatWouldBreakTheBodyFailsBeforeSending) {
  auto tr = NewTranslator("en_US");
  sdk::trace::NullLogger logger;
  // A quote that would end the string early and add members, a backslash
  // that starts no escape, a control character, a trailing backslash.
  for (const std::string& definition :
       std::vector<std::string>{R"(abc","imageTag":"evil)", R"(a\qb)", "a\tb", "a\\"}) {
    SCOPED_TRACE(definition);
    auto params = BuildImageParameters(logger, *tr, {"", definition, "1.0", {}, false});
    ASSERT_TRUE(params.ok());
    // A default body leaves every other member empty, so the failure can only come from the
    // definition.
    models::CreateRequestBody body;
    body.Parameters = params.value();
    auto text = EncodeCreateBody(body, *tr);
    ASSERT_FALSE(text.ok());
    // Only the translated prefix is fixed; the rest of the message is the encoder's detail.
    EXPECT_EQ(text.error().message().rfind("Provisioning of service instance failed with: ", 0),
              0u);
  }
}

TEST(CreateInputsTest, ResourceGroup) {
  const std::vector<models::ResourceGroupInstance> groups = {
      {"id-dev", "dev", false}, {"id-def", "Default", true}, {"id-2", "id-dev", true}};
  // An empty name picks the first group whose flag is true, here id-def and not id-2.
  EXPECT_EQ(ChooseResourceGroup(groups, ""), "id-def");
  EXPECT_EQ(ChooseResourceGroup(groups, "dev"), "id-dev");
  EXPECT_EQ(ChooseResourceGroup(groups, "id-def"), "id-def");
  EXPECT_EQ(ChooseResourceGroup(groups, "id-dev"), "id-dev");  // the first fit, by ID here
  EXPECT_EQ(ChooseResourceGroup(groups, "default"), "");       // exact comparison
  // With no flagged group and no name, the result is an empty ID and not an error.
  EXPECT_EQ(ChooseResourceGroup({{"id-dev", "dev", false}}, ""), "");
}

}  // namespace
}  // namespace krest
