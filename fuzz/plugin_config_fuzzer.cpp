// The plugin configuration loader over the bytes of its file, in a directory of
// its own: every typed getter over every member, then a write (as the start-up
// writes the endpoints). A file that is not a JSON object must be kept beside
// it, byte for byte; one that is keeps its values through the write.
#include <stdlib.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "fuzz/check.h"
#include "sdk/base/json.h"
#include "sdk/platform/files.h"
#include "sdk/plugin/plugin_config.h"

namespace {

using krest::fuzz::Check;
using sdk::plugin::ConfigValue;

const std::string& Directory() {
  static const std::string dir = [] {
    std::string pattern = (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
    pattern += "/krest-fuzz-plugin-config.XXXXXX";
    Check(mkdtemp(pattern.data()) != nullptr, "no temporary directory");
    return pattern;
  }();
  return dir;
}

std::unique_ptr<sdk::plugin::PluginConfig> Open(const std::string& path) {
  return sdk::plugin::NewPluginConfig(path, [](const sdk::Error& error) {
    krest::fuzz::Fail("the plugin configuration could not be loaded", error.message());
  });
}

// A value as the file holds it once written (invalid UTF-8 replaced, numbers
// beyond a double written as null), compared without the order of object
// members, which the write sorts by name.
nlohmann::json AsWritten(const std::optional<ConfigValue>& value) {
  auto parsed = nlohmann::json::parse(sdk::json::Encode(value.value_or(nullptr)), nullptr, false);
  Check(!parsed.is_discarded(), "a value is written as something that is not JSON");
  return parsed;
}

void ReadEveryWay(sdk::plugin::PluginConfig& config, const std::string& key) {
  (void)config.GetWithDefault(key, "x");
  (void)config.GetString(key);
  (void)config.GetBool(key);
  (void)config.GetInt(key);
  (void)config.GetFloat(key);
  (void)config.GetSlice(key);
  (void)config.GetStringSlice(key);
  (void)config.GetIntSlice(key);
  (void)config.GetFloatSlice(key);
  (void)config.GetStringMap(key);
  auto typed = config.GetStringMapString(key);
  if (typed.error) Check(!typed.error->message().empty(), "a type error without a message");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes = krest::fuzz::AsText(data, size);
  const std::string path = Directory() + "/config.json";
  const std::string backup = path + ".bak";
  unlink(backup.c_str());
  Check(!sdk::platform::WriteFileAtomic(path, bytes), "cannot write the test file");

  std::vector<std::string> keys = {"broker_url"};
  auto parsed = sdk::json::Parse(bytes);
  bool is_object = parsed.ok() && parsed->is_object();
  if (is_object) {
    for (const auto& [key, value] : parsed->items()) {
      if (keys.size() >= 16) break;
      keys.push_back(key);
    }
  }

  auto config = Open(path);
  std::string warning = config->LoadWarning();
  Check(warning.empty() == is_object, "a warning does not match the content", warning);
  for (const auto& key : keys) ReadEveryWay(*config, key);

  std::vector<nlohmann::json> before;
  for (const auto& key : keys) before.push_back(AsWritten(config->Get(key)));
  auto error = config->Set("res_crtl_url", "https://rc.example");
  Check(!error, "a value cannot be stored", error ? error->message() : "");

  if (!is_object) {
    auto kept = sdk::platform::ReadFile(backup);
    Check(kept.ok() && kept.value() == bytes, "refused content was not kept");
  }
  auto reopened = Open(path);
  Check(reopened->LoadWarning().empty(), "a written configuration does not load");
  for (std::size_t k = 0; k < keys.size(); ++k) {
    if (keys[k] == "res_crtl_url") continue;
    Check(AsWritten(reopened->Get(keys[k])) == before[k], "a value changed in the write", keys[k]);
  }
  return 0;
}
