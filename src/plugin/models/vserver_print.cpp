/*
 * Encodes and decodes the printable view of a virtual server, in which most fields are optional.
 * Optional fields follow one of two write rules: PutOptional leaves out the member when the field
 * is empty, and PutNullable writes null. Decoding uses matching readers that leave a field empty
 * when its member is missing or null. As in the other records, all reads run and the first error
 * is returned.
 */
#include "plugin/models/vserver_print.h"

#include "plugin/models/decode.h"

namespace krest::models {

namespace {

template <class T>
void PutOptional(Json& j, const char* key, const std::optional<T>& field) {
  if (field) j[key] = *field;
}

template <class T>
void PutNullable(Json& j, const char* key, const std::optional<T>& field) {
  j[key] = field ? Json(*field) : Json(nullptr);
}

// A member that is present and not null makes the field present.
sdk::Status ReadOptionalText(const Json& v, const char* key, std::optional<std::string>& out) {
  // The presence check comes first, so a null member leaves out empty instead of reaching
  // ReadText; on a read error out also stays as it was.
  auto it = v.find(key);
  if (it == v.end() || it->is_null()) return sdk::Ok();
  std::string text;
  if (auto e = sdk::json::ReadText(v, key, text)) return e;
  out = std::move(text);
  return sdk::Ok();
}

// Reads into a local first, so out becomes present only once the number has been read without
// error.
sdk::Status ReadOptionalInt(const Json& v, const char* key, std::optional<std::int64_t>& out) {
  auto it = v.find(key);
  if (it == v.end() || it->is_null()) return sdk::Ok();
  std::int64_t number = 0;
  if (auto e = sdk::json::ReadInt(v, key, number)) return e;
  out = number;
  return sdk::Ok();
}

sdk::Status ReadOptionalList(const Json& v, const char* key,
                             std::optional<std::vector<std::string>>& out) {
  auto it = v.find(key);
  if (it == v.end() || it->is_null()) return sdk::Ok();
  // The list is moved in only on success; an empty array still makes the field present, holding an
  // empty list.
  std::vector<std::string> list;
  if (auto e = sdk::json::ReadTextList(v, key, list)) return e;
  out = std::move(list);
  return sdk::Ok();
}

}  // namespace

Json ToJson(const VServerPrint& r) {
  Json j = Json::object();
  PutOptional(j, "name", r.Name);
  PutOptional(j, "crn", r.Crn);
  PutOptional(j, "region_id", r.Region);
  PutNullable(j, "tags", r.Tags);
  PutOptional(j, "state", r.State);
  PutOptional(j, "status", r.Status);
  PutOptional(j, "resource_plan_title", r.PlanTitle);
  PutOptional(j, "resource_plan_id", r.PlanID);
  PutOptional(j, "public_ip", r.PublicIP);
  PutOptional(j, "internal_ip", r.PrivateIP);
  // outbound_only, image_type, image_os, last_operation, updated and created are always written,
  // even when false or empty.
  j["outbound_only"] = r.OutboundOnly;
  // The five size fields use PutNullable, so a missing value appears as null, whereas the optional
  // text fields above are left out.
  PutNullable(j, "storage", r.Storage);
  PutNullable(j, "bootDisk", r.BootStorage);
  PutNullable(j, "dataDisk", r.DataStorage);
  PutNullable(j, "memory", r.Memory);
  PutNullable(j, "vcpu", r.CPU);
  j["image_type"] = r.ImageType;
  j["image_os"] = r.ImageOS;
  PutOptional(j, "image_name", r.ImageName);
  PutOptional(j, "public_key_fingerprint", r.PublicKeyFingerprint);
  PutOptional(j, "free_time_left", r.FreeTimeLeft);
  // The environment's keys are sorted at every level, giving the same text whatever order the
  // members arrived in.
  j["environment"] = r.Environment ? SortKeys(*r.Environment) : Json(nullptr);
  j["last_operation"] = r.LastOperation;
  // UpdatedAt and CreatedAt are text in this view and are read back with ReadText, unlike the
  // integer millisecond timestamps of the backend record.
  j["updated"] = r.UpdatedAt;
  j["created"] = r.CreatedAt;
  return j;
}

sdk::Status FromJson(const Json& v, VServerPrint& out) {
  if (auto e = sdk::json::ExpectObject(v, "the answer")) return e;
  // Tags goes through ReadOptionalList, so a null tags member decodes to an absent field, which
  // encoding then writes back as null.
  return FirstError({ReadOptionalText(v, "name", out.Name),
                     ReadOptionalText(v, "crn", out.Crn),
                     ReadOptionalText(v, "region_id", out.Region),
                     ReadOptionalList(v, "tags", out.Tags),
                     ReadOptionalText(v, "state", out.State),
                     ReadOptionalText(v, "status", out.Status),
                     ReadOptionalText(v, "resource_plan_title", out.PlanTitle),
                     ReadOptionalText(v, "resource_plan_id", out.PlanID),
                     ReadOptionalText(v, "public_ip", out.PublicIP),
                     ReadOptionalText(v, "internal_ip", out.PrivateIP),
                     sdk::json::ReadBool(v, "outbound_only", out.OutboundOnly),
                     ReadOptionalInt(v, "storage", out.Storage),
                     ReadOptionalInt(v, "bootDisk", out.BootStorage),
                     ReadOptionalInt(v, "dataDisk", out.DataStorage),
                     ReadOptionalInt(v, "memory", out.Memory),
                     ReadOptionalInt(v, "vcpu", out.CPU),
                     sdk::json::ReadText(v, "image_type", out.ImageType),
                     sdk::json::ReadText(v, "image_os", out.ImageOS),
                     ReadOptionalText(v, "image_name", out.ImageName),
                     ReadOptionalText(v, "public_key_fingerprint", out.PublicKeyFingerprint),
                     ReadOptionalInt(v, "free_time_left", out.FreeTimeLeft),
                     ReadObject(v, "environment", out.Environment),
                     sdk::json::ReadText(v, "last_operation", out.LastOperation),
                     sdk::json::ReadText(v, "updated", out.UpdatedAt),
                     sdk::json::ReadText(v, "created", out.CreatedAt)});
}

}  // namespace krest::models
