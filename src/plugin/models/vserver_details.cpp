/*
 * Decodes and encodes the backend's record of a virtual server, whose storage and network parts
 * are nested records and whose environment is kept as raw JSON. IsSelfProvided classifies the
 * image type string. Encoding writes every field, with the environment's keys sorted at every
 * level.
 */
#include "plugin/models/vserver_details.h"

#include "plugin/models/decode.h"

namespace krest::models {

using sdk::json::ReadBool;
using sdk::json::ReadInt;
using sdk::json::ReadText;

bool IsSelfProvided(const VServerDetails& details) {
  // Only these two exact, case-sensitive strings count; "BYOI" or an empty type counts as
  // platform-provided.
  return details.ImageType == "byoi" || details.ImageType == "self-provided";
}

sdk::Status FromJson(const Json& v, Storage& out) {
  if (auto e = sdk::json::ExpectObject(v, "the answer")) return e;
  return FirstError(
      {ReadInt(v, "size", out.Size), ReadInt(v, "boot", out.Boot), ReadInt(v, "data", out.Data)});
}

sdk::Status FromJson(const Json& v, Network& out) {
  if (auto e = sdk::json::ExpectObject(v, "the answer")) return e;
  return FirstError({ReadText(v, "public_ip", out.PublicIP),
                     ReadText(v, "private_ip", out.PrivateIP),
                     ReadBool(v, "outbound_only", out.OutboundOnly)});
}

sdk::Status FromJson(const Json& v, VServerDetails& out) {
  if (auto e = sdk::json::ExpectObject(v, "the answer")) return e;
  // Some keys differ from the fields: type fills ImageType and cpu fills CPU. All fourteen reads
  // run and the first error is returned.
  return FirstError(
      {ReadText(v, "image", out.Image), ReadInt(v, "memory", out.Memory),
       ReadText(v, "name", out.Name), ReadInt(v, "cpu", out.CPU),
       ReadText(v, "publicKey", out.PublicKey), ReadRecord(v, "storage", out.Storage),
       ReadText(v, "plan", out.Plan), ReadText(v, "type", out.ImageType),
       ReadInt(v, "freeTimeLeft", out.FreeTimeLeft), ReadText(v, "status", out.Status),
       ReadRecord(v, "network", out.Network), ReadObject(v, "environment", out.Environment),
       ReadInt(v, "updatedAt", out.UpdatedAt), ReadInt(v, "createdAt", out.CreatedAt)});
}

Json ToJson(const Storage& r) {
  Json j = Json::object();
  j["size"] = r.Size;
  j["boot"] = r.Boot;
  j["data"] = r.Data;
  return j;
}

Json ToJson(const Network& r) {
  Json j = Json::object();
  j["public_ip"] = r.PublicIP;
  j["private_ip"] = r.PrivateIP;
  j["outbound_only"] = r.OutboundOnly;
  return j;
}

Json ToJson(const VServerDetails& r) {
  Json j = Json::object();
  j["image"] = r.Image;
  j["memory"] = r.Memory;
  j["name"] = r.Name;
  j["cpu"] = r.CPU;
  j["publicKey"] = r.PublicKey;
  j["storage"] = ToJson(r.Storage);
  j["plan"] = r.Plan;
  j["type"] = r.ImageType;
  j["freeTimeLeft"] = r.FreeTimeLeft;
  j["status"] = r.Status;
  j["network"] = ToJson(r.Network);
  // A missing environment is written as null rather than left out; a present one is sorted, so its
  // encoded text does not depend on the member order received.
  j["environment"] = r.Environment ? SortKeys(*r.Environment) : Json(nullptr);
  j["updatedAt"] = r.UpdatedAt;
  j["createdAt"] = r.CreatedAt;
  return j;
}

}  // namespace krest::models
