#include <gtest/gtest.h>

#include "plugin/models/request_bodies.h"
#include "plugin/models/vserver_print.h"

namespace krest::models {
namespace {

using sdk::json::Json;

// A default record shows which members are nullable and become null, which have plain defaults
// such as false or "", and which are left out entirely.
TEST(VServerPrintEncodeTest, AbsentFieldsLeftOutNullableWrittenAsNull) {
  VServerPrint p;
  EXPECT_EQ(sdk::json::Encode(ToJson(p)),
            R"({"tags":null,"outbound_only":false,"storage":null,"bootDisk":null,)"
            R"("dataDisk":null,"memory":null,"vcpu":null,"image_type":"","image_os":"",)"
            R"("environment":null,"last_operation":"","updated":"","created":""})");
}

// Setting every member, even to empty or zero, makes each appear, so an empty Crn or Tags differs
// from an unset one. Environment keys come out sorted byte-wise, with upper case before lower.
TEST(VServerPrintEncodeTest, EveryFieldInOrderPresentEmptyValuesKept) {
  VServerPrint p;
  p.Name = "a<b>&c";
  p.Crn = "";
  p.Region = "eu-de-1";
  p.Tags = std::vector<std::string>{};
  p.State = "active";
  p.Status = "running";
  p.PlanTitle = "Standard";
  p.PlanID = "plan";
  p.PublicIP = "";
  p.PrivateIP = "10.0.0.1";
  p.OutboundOnly = true;
  p.Storage = 0;
  p.BootStorage = 1;
  p.DataStorage = 2;
  p.Memory = 3;
  p.CPU = 4;
  p.ImageType = "self-provided";
  p.ImageOS = "self-defined";
  p.ImageName = "img";
  p.PublicKeyFingerprint = "fp";
  p.FreeTimeLeft = 0;
  p.Environment = Json::parse(R"({"b": "2", "a": {"z": 1, "y": [true]}, "B": "x"})");
  p.LastOperation = "create succeeded";
  p.UpdatedAt = "-";
  p.CreatedAt = "2024-01-01";
  EXPECT_EQ(
      sdk::json::Encode(ToJson(p)),
      R"({"name":"a\u003cb\u003e\u0026c","crn":"","region_id":"eu-de-1","tags":[],)"
      R"("state":"active","status":"running","resource_plan_title":"Standard",)"
      R"("resource_plan_id":"plan","public_ip":"","internal_ip":"10.0.0.1","outbound_only":true,)"
      R"("storage":0,"bootDisk":1,"dataDisk":2,"memory":3,"vcpu":4,"image_type":"self-provided",)"
      R"("image_os":"self-defined","image_name":"img","public_key_fingerprint":"fp",)"
      R"("free_time_left":0,"environment":{"B":"x","a":{"y":[true],"z":1},"b":"2"},)"
      R"("last_operation":"create succeeded","updated":"-","created":"2024-01-01"})");

  // What is written reads back the same.
  VServerPrint back;
  // FromJson's status is false on success, which is why this uses ASSERT_FALSE.
  ASSERT_FALSE(FromJson(ToJson(p), back));
  EXPECT_EQ(back.Name, p.Name);
  EXPECT_EQ(back.Crn, p.Crn);
  EXPECT_EQ(back.Tags, p.Tags);
  EXPECT_EQ(back.FreeTimeLeft, p.FreeTimeLeft);
  EXPECT_FALSE(back.ImageName != p.ImageName);
}

TEST(RequestBodyEncodeTest, CreateBodyCompactWithRawRegistrationDefinition) {
  CreateRequestBody body;
  body.Name = "vs & co";
  body.Target = "eu-de-1";
  body.ResourceGroup = "rg";
  body.Plan = "plan";
  body.Parameters.ImageTag = "1.0";
  // The value is already a quoted, escaped JSON string. It is embedded unchanged except that < and
  // > are escaped again, and the env map is written in key order.
  body.Parameters.RegistrationDefinition = "\"-----BEGIN PGP MESSAGE-----\\n\\nhQIMA<x>\\n\"";
  body.Parameters.IsCLIRequest = true;
  body.Parameters.Env = std::map<std::string, std::string>{{"b", "2"}, {"a", "1"}};
  auto text = EncodeBody(body);
  ASSERT_TRUE(text.ok()) << text.error().message();
  EXPECT_EQ(*text,
            R"({"name":"vs \u0026 co","target":"eu-de-1","resource_group":"rg",)"
            R"("resource_plan_id":"plan","tags":null,"parameters":{"imageTag":"1.0",)"
            R"("registrationDefinition":"-----BEGIN PGP MESSAGE-----\n\nhQIMA\u003cx\u003e\n",)"
            R"("isCLIRequest":true,"environment":{"a":"1","b":"2"},"outboundOnly":false}})");
}

// Image tag and registration definition are left out when unset, while the unset environment is
// written as null.
TEST(RequestBodyEncodeTest, CreateBodyWithSshKeyAndTags) {
  CreateRequestBody body;
  body.Name = "n";
  body.Tags = std::vector<std::string>{"t1", "t2"};
  body.Parameters.SSHPublicKey = "ssh-ed25519 AAAA";
  body.Parameters.IsCLIRequest = true;
  body.Parameters.IsOutboundOnly = true;
  auto text = EncodeBody(body);
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text, R"({"name":"n","target":"","resource_group":"","resource_plan_id":"",)"
                   R"("tags":["t1","t2"],"parameters":{"sshPublicKey":"ssh-ed25519 AAAA",)"
                   R"("isCLIRequest":true,"environment":null,"outboundOnly":true}})");
}

// Name and number are written even when empty or default, and the update body carries no
// outboundOnly member.
TEST(RequestBodyEncodeTest, UpdateBodyAlwaysHasNameAndNumber) {
  UpdateRequestBody body;
  body.Parameters.IsCLIRequest = true;
  body.Parameters.RandomNumber = 42;
  auto text = EncodeBody(body);
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text,
            R"({"name":"","parameters":{"isCLIRequest":true,"environment":null,"number":42}})");
}

// The last value lacks its closing quote. Every one of these must make encoding fail rather than
// produce broken JSON.
TEST(RequestBodyEncodeTest, InvalidRawRegistrationDefinitionFails) {
  // A quote inside the text, a backslash that starts no escape, a control byte.
  for (const char* raw : {"\"a\"b\"", "\"a\\qb\"", "\"a\x01\"", "\"unterminated"}) {
    SCOPED_TRACE(raw);
    UpdateRequestBody body;
    body.Parameters.RegistrationDefinition = raw;
    EXPECT_FALSE(EncodeBody(body).ok());
  }
}

}  // namespace
}  // namespace krest::models
