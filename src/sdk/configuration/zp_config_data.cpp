/*
 * Converts the configuration record to and from JSON text. Marshal builds one JSON object holding
 * every field in a fixed order and encodes it. Unmarshal parses the bytes and binds a
 * RecordDecoder for each nested record to the fields of a fresh copy. It then decodes the
 * top-level object and, only after that succeeds, moves the copy into this object together with
 * the parsed document as `raw`. The nested decoders are captured by reference inside the top-level
 * readers, so they must stay alive until `top.Decode` returns.
 */
#include "sdk/configuration/zp_config_data.h"

#include "sdk/base/json.h"
#include "sdk/configuration/record_decoder.h"

namespace sdk::configuration {

Result<std::string> ZPConfigData::Marshal() const {
  using sdk::json::Json;
  // An empty repo list is written as null rather than `[]`. Unmarshal leaves a null member as it
  // is, so reading the text back still gives an empty list.
  Json repos = nullptr;
  if (!PluginRepos.empty()) {
    repos = Json::array();
    for (const auto& r : PluginRepos) repos.push_back(Json{{"Name", r.Name}, {"URL", r.URL}});
  }
  Json j = {
      {"APIEndpoint", APIEndpoint},
      {"ConsoleEndpoint", ConsoleEndpoint},
      {"CloudType", CloudType},
      {"CloudName", CloudName},
      {"Region", Region},
      {"RegionID", RegionID},
      {"IAMEndpoint", IAMEndpoint},
      {"IAMToken", IAMToken},
      {"IAMRefreshToken", IAMRefreshToken},
      {"Account", {{"GUID", Account.GUID}, {"Name", Account.Name}, {"Owner", Account.Owner}}},
      {"ResourceGroup",
       {{"GUID", ResourceGroup.GUID},
        {"Name", ResourceGroup.Name},
        {"State", ResourceGroup.State},
        {"Default", ResourceGroup.Default},
        {"QuotaID", ResourceGroup.QuotaID}}},
      {"LoginAt", LoginAt},
      {"CFEETargeted", CFEETargeted},
      {"CFEEEnvID", CFEEEnvID},
      {"PluginRepos", repos},
      {"SSLDisabled", SSLDisabled},
      {"Locale", Locale},
      {"Trace", Trace},
      {"ColorEnabled", ColorEnabled},
      {"HTTPTimeout", HTTPTimeout},
      {"CLIInfoEndpoint", CLIInfoEndpoint},
      {"CheckCLIVersionDisabled", CheckCLIVersionDisabled},
      {"UsageStatsDisabled", UsageStatsDisabled},
      {"SDKVersion", SDKVersion},
      {"UpdateCheckInterval", UpdateCheckInterval},
      {"UpdateRetryCheckInterval", UpdateRetryCheckInterval},
      {"UpdateNotificationInterval", UpdateNotificationInterval},
  };
  // The second argument is the indent, so each nesting level is indented by two spaces.
  return sdk::json::Encode(j, 2);
}

Status ZPConfigData::Unmarshal(std::string_view bytes) {
  auto parsed = RawJson::Parse(bytes);
  if (!parsed) return parsed.error();
  // A top-level value that is not an object, such as an array or a number, is rejected before any
  // decoder is built or any field is touched.
  if (parsed->kind() != RawJson::Kind::kObject)
    return KindError("(top level)", *parsed, "an object");

  // Decode into a copy so that a failure leaves this record as it was.
  ZPConfigData d;
  // Each decoder holds references into `d`, so `d` must be declared first and must outlive every
  // `Decode` call made through them.
  RecordDecoder account, group, repo;
  account.Text("GUID", d.Account.GUID).Text("Name", d.Account.Name).Text("Owner", d.Account.Owner);
  group.Text("GUID", d.ResourceGroup.GUID)
      .Text("Name", d.ResourceGroup.Name)
      .Text("State", d.ResourceGroup.State)
      .Bool("Default", d.ResourceGroup.Default)
      .Text("QuotaID", d.ResourceGroup.QuotaID);
  // The list is built in a local vector and assigned only after every element decodes. If element
  // 2 is malformed, the error is returned and `d.PluginRepos` keeps its earlier value.
  auto repos = [&d](const RawJson& v, const std::string& where) -> Status {
    if (v.kind() != RawJson::Kind::kArray) return KindError(where, v, "an array");
    std::vector<PluginRepo> list;
    for (size_t i = 0; i < v.items().size(); ++i) {
      PluginRepo r;
      // A fresh decoder is bound to a fresh `r` on each pass, because a decoder writes through the
      // references it was given when it was built.
      RecordDecoder one;
      one.Text("Name", r.Name).Text("URL", r.URL);
      // The element index is added in brackets to the location this reader was given, so a message
      // can point at a single repo entry.
      if (auto err = one.Decode(v.items()[i], where + "[" + std::to_string(i) + "]")) return err;
      list.push_back(std::move(r));
    }
    d.PluginRepos = std::move(list);
    return Ok();
  };
  RecordDecoder top;
  top.Text("APIEndpoint", d.APIEndpoint)
      .Text("ConsoleEndpoint", d.ConsoleEndpoint)
      .Text("CloudType", d.CloudType)
      .Text("CloudName", d.CloudName)
      .Text("Region", d.Region)
      .Text("RegionID", d.RegionID)
      .Text("IAMEndpoint", d.IAMEndpoint)
      .Text("IAMToken", d.IAMToken)
      .Text("IAMRefreshToken", d.IAMRefreshToken)
      .Field("Account", [&account](const RawJson& v,
                                   const std::string& where) { return account.Decode(v, where); })
      .Field("ResourceGroup", [&group](const RawJson& v,
                                       const std::string& where) { return group.Decode(v, where); })
      .Time("LoginAt", d.LoginAt)
      .Bool("CFEETargeted", d.CFEETargeted)
      .Text("CFEEEnvID", d.CFEEEnvID)
      .Field("PluginRepos", repos)
      .Bool("SSLDisabled", d.SSLDisabled)
      .Text("Locale", d.Locale)
      .Text("Trace", d.Trace)
      .Text("ColorEnabled", d.ColorEnabled)
      .Int("HTTPTimeout", d.HTTPTimeout)
      .Text("CLIInfoEndpoint", d.CLIInfoEndpoint)
      .Bool("CheckCLIVersionDisabled", d.CheckCLIVersionDisabled)
      .Bool("UsageStatsDisabled", d.UsageStatsDisabled)
      .Text("SDKVersion", d.SDKVersion)
      .Int("UpdateCheckInterval", d.UpdateCheckInterval)
      .Int("UpdateRetryCheckInterval", d.UpdateRetryCheckInterval)
      .Int("UpdateNotificationInterval", d.UpdateNotificationInterval);
  // This is the first point where the input can fail on content. Returning here leaves both the
  // fields and `raw` of this object untouched.
  if (auto err = top.Decode(*parsed)) return err;
  // The whole parsed document is kept, including members the record has no field for.
  d.raw = std::move(parsed).value();
  // A single assignment replaces every field and `raw` at once, so the record changes only when
  // the whole decode has succeeded.
  static_cast<ZPConfigData&>(*this) = std::move(d);
  return Ok();
}

}  // namespace sdk::configuration
