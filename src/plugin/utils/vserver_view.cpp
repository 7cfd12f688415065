/*
 * Builds the two shown views of one server instance from its resource record, its backend details
 * and its tags. GetVServerPrint and GetDetailsUnavailablePrint fill a VServerPrint record, and
 * AppendDetailsToTable writes label and value rows with translated labels. Identity fields come
 * from the resource record either way. The rest comes from the backend details, or becomes a
 * not-available marker when those are missing. The self-provided check picks which image fields
 * appear. Both views render times through FormatTimeStamp.
 */
#include "plugin/utils/vserver_view.h"

#include <time.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "plugin/models/constants.h"

namespace krest {

namespace {

// Powers of this give the divisors: kKiB * kKiB * kKiB bytes per GiB and kKiB * kKiB per MiB.
constexpr std::int64_t kKiB = 1024;
// FormatTimeStamp compares tm_year, which counts from 1900, against kLastYear - 1900, that is
// 8099.
constexpr int kLastYear = 9999;

// A size or count below zero is no size; it shows as not available.
std::string Amount(std::int64_t value, std::int64_t divisor, const char* unit,
                   const std::string& not_available) {
  if (value < 0) return not_available;
  // Integer division truncates, so 1610612736 with divisor 1073741824 shows as "1 GiB".
  return std::to_string(value / divisor) + unit;
}

// An empty list gives an empty string, and one item gives that item with no separator.
std::string Join(const std::vector<std::string>& items, const std::string& sep) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += sep;
    out += items[i];
  }
  return out;
}

std::string LastOperationText(const models::Instance& instance) {
  // Type and state are joined by one blank, so two empty parts still give " ".
  return instance.Operation.Type + " " + instance.Operation.State;
}

// Text values stand as they are; any other JSON value is shown in its compact
// encoding.
std::string EnvValueText(const sdk::json::Json& value) {
  // A string shows without JSON quotes, so "x" shows as x, while the number 8080 shows as 8080 and
  // an object shows as its compact JSON text.
  if (value.is_string()) return value.get<std::string>();
  return sdk::json::Encode(value);
}

}  // namespace

models::VServerPrint GetVServerPrint(const models::Instance& cloudDetails,
                                     const models::VServerDetails& vsDetails,
                                     const std::vector<std::string>& tags) {
  models::VServerPrint print;
  print.Name = cloudDetails.Name;
  print.Crn = cloudDetails.Crn;
  print.Region = cloudDetails.Region;
  print.State = cloudDetails.State;
  print.PlanID = cloudDetails.PlanID;
  print.Tags = tags;
  print.Status = vsDetails.Status;
  print.PlanTitle = vsDetails.Plan;
  print.PublicIP = vsDetails.Network.PublicIP;
  print.PrivateIP = vsDetails.Network.PrivateIP;
  print.OutboundOnly = vsDetails.Network.OutboundOnly;
  print.Storage = vsDetails.Storage.Size;
  print.BootStorage = vsDetails.Storage.Boot;
  print.DataStorage = vsDetails.Storage.Data;
  print.Memory = vsDetails.Memory;
  print.CPU = vsDetails.CPU;
  // Off the free plan, FreeTimeLeft keeps the record's default value.
  if (cloudDetails.PlanID == models::kFreePlanID) print.FreeTimeLeft = vsDetails.FreeTimeLeft;
  // Self-provided servers show their image name and environment, while the other branch shows the
  // OS image type and the public key.
  if (models::IsSelfProvided(vsDetails)) {
    print.ImageType = "self-provided";
    print.ImageOS = "self-defined";
    print.ImageName = vsDetails.Image;
    print.Environment = vsDetails.Environment;
  } else {
    print.ImageType = "arvenna-provided";
    print.ImageOS = vsDetails.ImageType;
    print.PublicKeyFingerprint = vsDetails.PublicKey;
  }
  print.LastOperation = LastOperationText(cloudDetails);
  // Length 16 keeps "YYYY-MM-DD hh:mm" and drops seconds and zone, while length 10 on the next
  // line keeps only the date.
  print.UpdatedAt = createTimeStampFromMillis(vsDetails.UpdatedAt, 16);
  print.CreatedAt = createTimeStampFromMillis(vsDetails.CreatedAt, 10);
  return print;
}

models::VServerPrint GetDetailsUnavailablePrint(const models::Instance& cloudDetails,
                                                const std::vector<std::string>& tags) {
  models::VServerPrint print;
  print.Name = cloudDetails.Name;
  print.Crn = cloudDetails.Crn;
  print.Region = cloudDetails.Region;
  print.State = cloudDetails.State;
  print.PlanID = cloudDetails.PlanID;
  print.Tags = tags;
  // Only these text fields get the marker; Storage, Memory, CPU, OutboundOnly, Environment and
  // FreeTimeLeft keep the record's defaults.
  for (std::optional<std::string>* field :
       {&print.Status, &print.PlanTitle, &print.PublicIP, &print.PrivateIP, &print.ImageName,
        &print.PublicKeyFingerprint}) {
    *field = models::kNotAvailable;
  }
  for (std::string* field : {&print.ImageType, &print.ImageOS, &print.LastOperation,
                             &print.UpdatedAt, &print.CreatedAt}) {
    *field = models::kNotAvailable;
  }
  return print;
}

void AppendDetailsToTable(sdk::terminal::Table& table, const models::Instance& cloudDetails,
                          const models::VServerDetails& vsDetails,
                          const std::vector<std::string>& tags, const Translator& tr) {
  // Only the label goes through the translator; values are written as given.
  auto row = [&table, &tr](const char* label, std::string value) {
    table.AddOneLine({tr.Tr(label), std::move(value)});
  };
  row("NameParam", cloudDetails.Name);
  row("CRNParam", cloudDetails.Crn);
  row("LocationParam", cloudDetails.Region);
  row("CloudTagsParam", Join(tags, ", "));
  row("CloudStateParam", cloudDetails.State);

  // The table uses the translated marker, whereas the JSON views use models::kNotAvailable.
  const std::string not_available = tr.Tr("notAvailable");
  // An empty Status is read as backend details that were not loaded.
  if (!vsDetails.Status.empty()) {
    std::string public_ip = vsDetails.Network.PublicIP;
    // The translated outbound-only note follows the address after one blank.
    if (vsDetails.Network.OutboundOnly) public_ip += " " + tr.Tr("PublicOutboundOnly");
    row("ServerStatusParam", vsDetails.Status);
    row("PlanParam", vsDetails.Plan);
    row("PublicIPParam", public_ip);
    row("PrivateIPParam", vsDetails.Network.PrivateIP);
    row("BootStorageParam",
        Amount(vsDetails.Storage.Boot, kKiB * kKiB * kKiB, " GiB", not_available));
    row("DataStorageParam",
        Amount(vsDetails.Storage.Data, kKiB * kKiB * kKiB, " GiB", not_available));
    row("MemoryParam", Amount(vsDetails.Memory, kKiB * kKiB, " MiB", not_available));
    row("CPUParam", Amount(vsDetails.CPU, 1, " vCPUs", not_available));
    if (models::IsSelfProvided(vsDetails)) {
      row("ImageTypeParam", tr.Tr("selfProvided"));
      row("ImageOSParam", tr.Tr("selfDefined"));
      row("ImageNameParam", vsDetails.Image);
      if (vsDetails.Environment && vsDetails.Environment->is_object()) {
        // Sorted by key, so the rows come out the same on every run.
        std::vector<std::pair<std::string, std::string>> entries;
        for (auto it = vsDetails.Environment->begin(); it != vsDetails.Environment->end(); ++it) {
          entries.emplace_back(it.key(), EnvValueText(*it));
        }
        // Pairs sort by key first, so keys appear alphabetically.
        std::sort(entries.begin(), entries.end());
        bool first = true;
        for (const auto& [key, value] : entries) {
          // Only the first entry carries the label; later entries have a blank first column, so
          // they read as one group.
          table.AddOneLine(
              {first ? tr.Tr("EnvironmentParam") : std::string(18, ' '), key + "=" + value});
          first = false;
        }
      }
    } else {
      row("ImageTypeParam", tr.Tr("arvennaProvided"));
      row("ImageOSParam", vsDetails.ImageType);
      row("sshPublicKey", vsDetails.PublicKey);
    }
    row("LastOperationParam", LastOperationText(cloudDetails));
    // A time of zero or less shows "-", and an unrepresentable time shows the translated marker.
    row("UpdatedAtParam", FormatTimeStamp(vsDetails.UpdatedAt, 16).value_or(not_available));
    row("CreatedAtParam", FormatTimeStamp(vsDetails.CreatedAt, 10).value_or(not_available));
  } else {
    // The same labels as the loaded branch, in the same order, but without environment rows.
    for (const char* label : {"ServerStatusParam", "PlanParam", "PublicIPParam", "PrivateIPParam",
                              "BootStorageParam", "DataStorageParam", "MemoryParam", "CPUParam",
                              "ImageTypeParam", "ImageOSParam", "ImageNameParam", "sshPublicKey"}) {
      row(label, not_available);
    }
    row("LastOperationParam", LastOperationText(cloudDetails));
    row("UpdatedAtParam", not_available);
    row("CreatedAtParam", not_available);
  }
  // Two empty rows separate this instance from the next one appended to the same table.
  table.Add("", "");
  table.Add("", "");
}

std::optional<std::string> FormatTimeStamp(std::int64_t millis, int length) {
  // Zero or less is treated as no time at all.
  if (millis <= 0) return "-";
  // localtime_r need not read TZ itself; tzset makes the zone current.
  tzset();
  // Integer division drops the milliseconds, so 1999 ms and 1000 ms both give second 1.
  time_t seconds = static_cast<time_t>(millis / 1000);
  struct tm local {};
  // A null result means the seconds could not be converted to local time.
  if (localtime_r(&seconds, &local) == nullptr) return std::nullopt;
  // The long form has a four-digit year; a later one is no time a server
  // was made or updated at.
  if (local.tm_year > kLastYear - 1900) return std::nullopt;
  char buffer[96];
  // strftime returns 0 when the text would not fit the buffer, which leaves the text empty.
  std::size_t n = strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S %z %Z", &local);
  std::string text(buffer, n);
  // A negative length keeps the whole text, and a length past the end changes nothing.
  if (length >= 0 && static_cast<std::size_t>(length) < text.size()) text.resize(length);
  return text;
}

std::string createTimeStampFromMillis(std::int64_t millis, int length) {
  // Returns the fixed marker instead of an empty optional.
  return FormatTimeStamp(millis, length).value_or(models::kNotAvailable);
}

}  // namespace krest
