// The host configuration loader over the bytes of config.json (and of the
// older companion file). A file that loads is written back as a token renewal
// writes it; what was written must load to the same record, with the new
// tokens, and write back unchanged.
#include <set>

#include "fuzz/check.h"
#include "sdk/configuration/cf_config.h"
#include "sdk/configuration/zp_config_data.h"

namespace {

using krest::fuzz::Check;
using sdk::configuration::RawData;
using sdk::configuration::RawJson;
using sdk::configuration::ZPConfigData;

std::string Fields(const ZPConfigData& d) {
  auto text = d.Marshal();
  Check(text.ok(), "a loaded record cannot be written");
  return text.value();
}

// Whether some object holds two members whose names differ only in ASCII
// case. A field reads both, the last one winning, and the sorted write may
// change which is last; such files are only checked to load and write back.
bool HasCaseTwins(const RawJson& value) {
  auto fold = [](std::string s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
  };
  std::set<std::string> names;
  for (const auto& [name, member] : value.members()) {
    if (!names.insert(fold(name)).second) return true;
    if (HasCaseTwins(member)) return true;
  }
  for (const auto& item : value.items())
    if (HasCaseTwins(item)) return true;
  return false;
}

std::string WrittenRaw(const ZPConfigData& d) {
  auto text = RawData(d.raw).Marshal();
  Check(text.ok(), "a loaded file cannot be written back");
  return text.value();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes = krest::fuzz::AsText(data, size);

  sdk::configuration::CFConfigData cf;
  (void)cf.Unmarshal(bytes);

  ZPConfigData loaded;
  if (loaded.Unmarshal(bytes)) return 0;

  // A token renewal changes the two token members and keeps all others.
  ZPConfigData renewed = loaded;
  renewed.IAMToken = "Bearer fuzz-access";
  renewed.IAMRefreshToken = "fuzz-refresh";
  renewed.raw.SetField("IAMToken", RawJson::String(renewed.IAMToken));
  renewed.raw.SetField("IAMRefreshToken", RawJson::String(renewed.IAMRefreshToken));
  std::string written = WrittenRaw(renewed);

  ZPConfigData reread;
  auto error = reread.Unmarshal(written);
  Check(!error, "a written configuration does not load", error ? error->message() : written);
  Check(reread.IAMToken == renewed.IAMToken && reread.IAMRefreshToken == renewed.IAMRefreshToken,
        "the renewed tokens do not load", written);
  if (!HasCaseTwins(loaded.raw))
    Check(Fields(reread) == Fields(renewed), "a written configuration loads differently", written);
  Check(WrittenRaw(reread) == written, "a loaded configuration writes back differently", written);
  return 0;
}
