// The host CLI's configuration record as stored in config.json. Besides the
// fields, `raw` keeps every member of the file exactly as read, so that a token
// update can write the file back without losing what this record does not know.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/configuration/disk_persistor.h"
#include "sdk/configuration/raw_json.h"

namespace sdk::configuration {

struct Account {
  std::string GUID;
  std::string Name;
  std::string Owner;
};

struct ResourceGroup {
  std::string GUID;
  std::string Name;
  std::string State;
  bool Default = false;
  std::string QuotaID;
};

struct PluginRepo {
  std::string Name;
  std::string URL;
};

// Midnight UTC of January 1 of the year 1: the zero point in time.
inline constexpr const char* kZeroTime = "0001-01-01T00:00:00Z";

struct ZPConfigData : DataInterface {
  std::string APIEndpoint;
  std::string ConsoleEndpoint;
  std::string CloudType;
  std::string CloudName;
  std::string Region;
  std::string RegionID;
  std::string IAMEndpoint;
  std::string IAMToken;
  std::string IAMRefreshToken;
  configuration::Account Account;
  configuration::ResourceGroup ResourceGroup;
  std::string LoginAt = kZeroTime;  // RFC 3339 text
  bool CFEETargeted = false;
  std::string CFEEEnvID;
  std::vector<PluginRepo> PluginRepos;
  bool SSLDisabled = false;
  std::string Locale;
  std::string Trace;
  std::string ColorEnabled;
  std::int64_t HTTPTimeout = 0;
  std::string CLIInfoEndpoint;
  bool CheckCLIVersionDisabled = false;
  bool UsageStatsDisabled = false;
  std::string SDKVersion;
  std::int64_t UpdateCheckInterval = 0;  // nanoseconds
  std::int64_t UpdateRetryCheckInterval = 0;
  std::int64_t UpdateNotificationInterval = 0;

  RawJson raw = RawJson::Object();

  // The record itself, every field in order (used when the file is created).
  Result<std::string> Marshal() const override;
  // Fills the fields and `raw`; on failure neither is changed.
  Status Unmarshal(std::string_view bytes) override;
};

// Saves the members as read (with their updates), sorted by name.
class RawData : public DataInterface {
 public:
  explicit RawData(const RawJson& raw) : raw_(raw) {}
  Result<std::string> Marshal() const override { return raw_.Write(); }
  Status Unmarshal(std::string_view) override { return Error("raw data is write-only"); }

 private:
  const RawJson& raw_;
};

}  // namespace sdk::configuration
