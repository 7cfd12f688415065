/*
 * Tests decoding of server details, listing pages and error answers from JSON. Decoding is lenient
 * about members: unknown ones are ignored and missing ones leave the field at its default. It is
 * strict about kinds: a member of the wrong JSON type, including a float where an integer is
 * expected, yields an error naming that member. IsSelfProvided is checked to match exactly two
 * image type strings.
 */
#include <gtest/gtest.h>

#include "plugin/models/err_response.h"
#include "plugin/models/instance.h"
#include "plugin/models/tags.h"
#include "plugin/models/vserver_details.h"

namespace krest::models {
namespace {

using sdk::json::Json;

// Flags the test if the text is not JSON, then returns FromJson's status, which is false on
// success and holds the error otherwise.
template <class T>
sdk::Status Decode(const char* text, T& out) {
  auto parsed = sdk::json::Parse(text);
  EXPECT_TRUE(parsed.ok()) << text;
  return FromJson(parsed.value(), out);
}

TEST(RecordsDecodeTest, DetailsWithNestedRecordsUnknownAndMissingMembers) {
  VServerDetails d;
  // The byte counts exceed 32 bits, "extra" is unknown and ignored, and the environment holds a
  // non-string value, yet it still decodes with two entries.
  auto error = Decode(R"({
      "image": "docker.io/demo/app:1", "memory": 17179869184, "cpu": 4, "extra": [1, 2],
      "storage": {"size": 3, "boot": 107374182400, "data": 1, "ssd": true},
      "type": "byoi", "status": "running", "freeTimeLeft": 19,
      "network": {"public_ip": "", "private_ip": "10.0.0.4", "outbound_only": true},
      "environment": {"B": "2", "A": 1}, "updatedAt": 1712052000000})",
                      d);
  ASSERT_FALSE(error) << error->message();
  EXPECT_EQ(d.Image, "docker.io/demo/app:1");
  EXPECT_EQ(d.Memory, 17179869184);
  EXPECT_EQ(d.CPU, 4);
  EXPECT_EQ(d.Storage.Boot, 107374182400);
  EXPECT_EQ(d.Storage.Size, 3);
  EXPECT_TRUE(d.Network.OutboundOnly);
  EXPECT_EQ(d.Network.PrivateIP, "10.0.0.4");
  ASSERT_TRUE(d.Environment.has_value());
  EXPECT_EQ(d.Environment->size(), 2u);
  EXPECT_EQ(d.UpdatedAt, 1712052000000);
  // Missing members stay empty.
  EXPECT_EQ(d.CreatedAt, 0);
  EXPECT_EQ(d.PublicKey, "");
  EXPECT_EQ(d.Plan, "");
  // A type of "byoi" makes the record self-provided.
  EXPECT_TRUE(IsSelfProvided(d));
}

// An explicit null counts as a missing member, so the optional stays empty rather than holding an
// empty map.
TEST(RecordsDecodeTest, EnvironmentAbsentOrNullStaysAbsent) {
  for (const char* text : {R"({})", R"({"environment": null})"}) {
    VServerDetails d;
    ASSERT_FALSE(Decode(text, d));
    EXPECT_FALSE(d.Environment.has_value()) << text;
  }
}

TEST(RecordsDecodeTest, WrongKindsAreErrors) {
  struct Case {
    const char* text;
    const char* field;
  };
  // The message must start with member "<field>" holds, naming the innermost member. For nested
  // storage and network that is boot or outbound_only; rfind at position 0 is a prefix test.
  for (const Case& c : {
           Case{R"({"memory": 1.5})", "memory"},
           Case{R"({"memory": 2.0})", "memory"},  // an integral float is still not an int
           Case{R"({"cpu": "4"})", "cpu"},
           Case{R"({"storage": {"boot": 1e3}})", "boot"},
           Case{R"({"storage": "big"})", "storage"},
           Case{R"({"network": {"outbound_only": "yes"}})", "outbound_only"},
           Case{R"({"environment": ["A=1"]})", "environment"},
           Case{R"({"status": 1})", "status"},
       }) {
    SCOPED_TRACE(c.text);
    VServerDetails d;
    auto error = Decode(c.text, d);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message().rfind(std::string("member \"") + c.field + "\" holds ", 0), 0u)
        << error->message();
  }
}

TEST(RecordsDecodeTest, SelfProvidedTestIsExactAndCaseSensitive) {
  // Only exact "byoi" and "self-provided" match; case changes, a trailing space and the empty
  // string do not.
  for (auto [type, self] : std::vector<std::pair<const char*, bool>>{{"byoi", true},
                                                                     {"self-provided", true},
                                                                     {"BYOI", false},
                                                                     {"Self-Provided", false},
                                                                     {"byoi ", false},
                                                                     {"", false},
                                                                     {"linux-22.04", false}}) {
    VServerDetails d;
    d.ImageType = type;
    EXPECT_EQ(IsSelfProvided(d), self) << type;
  }
}

// Unknown members such as resource_group_id are ignored, and a resource without last_operation
// gets empty operation fields.
TEST(RecordsDecodeTest, ListingPage) {
  Instances page;
  auto error = Decode(R"({"rows_count": 2, "next_url": "/v2/resource_instances?start=abc",
      "resources": [
        {"crn": "crn:1", "name": "a", "region_id": "eu-de-1", "state": "active",
         "resource_plan_id": "p", "resource_group_id": "ignored",
         "last_operation": {"type": "create", "state": "succeeded", "description": "done"}},
        {"crn": "crn:2", "name": "b"}]})",
                      page);
  ASSERT_FALSE(error) << error->message();
  EXPECT_EQ(page.Rows, 2);
  EXPECT_EQ(page.NextURL, "/v2/resource_instances?start=abc");
  ASSERT_EQ(page.Resources.size(), 2u);
  EXPECT_EQ(page.Resources[0].Region, "eu-de-1");
  EXPECT_EQ(page.Resources[0].PlanID, "p");
  EXPECT_EQ(page.Resources[0].Operation.Type, "create");
  EXPECT_EQ(page.Resources[0].Operation.Description, "done");
  EXPECT_EQ(page.Resources[1].Operation.State, "");

  // Each of these fails: a fractional row count, a wrong-typed name inside a resource, resources
  // given as an object, and a top-level array.
  Instances bad;
  EXPECT_TRUE(Decode(R"({"rows_count": 2.5})", bad));
  EXPECT_TRUE(Decode(R"({"resources": [{"name": 5}]})", bad));
  EXPECT_TRUE(Decode(R"({"resources": {"name": "a"}})", bad));
  EXPECT_TRUE(Decode(R"([1])", bad));
}

// Covers three answer shapes. The first is an error list whose extra code member is ignored. The
// second is a backend error with nested details. The third is a tag listing whose item name
// becomes TagName.
TEST(RecordsDecodeTest, ErrorAnswers) {
  ErrorsResponse tagging;
  ASSERT_FALSE(
      Decode(R"({"errors": [{"message": "first", "code": 1}, {"message": "second"}]})", tagging));
  ASSERT_EQ(tagging.Errors.size(), 2u);
  EXPECT_EQ(tagging.Errors[0].Message, "first");

  ErrResponse backend;
  ASSERT_FALSE(Decode(
      R"({"message": "ConcurrencyError", "error_code": "409", "details": {"description": "busy"}})",
      backend));
  EXPECT_EQ(backend.Message, "ConcurrencyError");
  EXPECT_EQ(backend.ErrorCode, "409");
  EXPECT_EQ(backend.Details.Description, "busy");

  TagsResponse tags;
  ASSERT_FALSE(Decode(R"({"items": [{"name": "env:prod"}, {"name": "pci"}], "total": 2})", tags));
  ASSERT_EQ(tags.Tags.size(), 2u);
  EXPECT_EQ(tags.Tags[1].TagName, "pci");
}

}  // namespace
}  // namespace krest::models
