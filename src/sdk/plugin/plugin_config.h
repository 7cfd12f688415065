// The plugin's own persistent key/value store: a JSON object in config.json of
// the plugin directory, loaded on first use and rewritten whole on every change.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sdk/base/json.h"
#include "sdk/base/result.h"

namespace sdk::plugin {

// A stored value is whatever JSON holds.
using ConfigValue = sdk::json::Json;

template <class T>
struct Typed {
  T value{};
  Status error;  // a PluginConfigInvalidTypeError (kind "PluginConfigInvalidTypeError")
};

class PluginConfig {
 public:
  virtual ~PluginConfig() = default;
  // Nothing when the key is absent or holds null.
  virtual std::optional<ConfigValue> Get(const std::string& key) = 0;
  virtual ConfigValue GetWithDefault(const std::string& key, const ConfigValue& fallback) = 0;
  virtual bool Exists(const std::string& key) = 0;
  virtual Typed<std::string> GetString(const std::string& key) = 0;
  virtual Typed<std::string> GetStringWithDefault(const std::string& key, const std::string& d) = 0;
  virtual Typed<bool> GetBool(const std::string& key) = 0;
  virtual Typed<bool> GetBoolWithDefault(const std::string& key, bool d) = 0;
  virtual Typed<std::int64_t> GetInt(const std::string& key) = 0;
  virtual Typed<std::int64_t> GetIntWithDefault(const std::string& key, std::int64_t d) = 0;
  virtual Typed<double> GetFloat(const std::string& key) = 0;
  virtual Typed<double> GetFloatWithDefault(const std::string& key, double d) = 0;
  virtual Typed<std::vector<ConfigValue>> GetSlice(const std::string& key) = 0;
  virtual Typed<std::vector<std::string>> GetStringSlice(const std::string& key) = 0;
  virtual Typed<std::vector<std::int64_t>> GetIntSlice(const std::string& key) = 0;
  virtual Typed<std::vector<double>> GetFloatSlice(const std::string& key) = 0;
  virtual Typed<std::map<std::string, ConfigValue>> GetStringMap(const std::string& key) = 0;
  virtual Typed<std::map<std::string, std::string>> GetStringMapString(const std::string& key) = 0;
  // Store/remove and write the whole file; the change stays in memory even
  // when the write fails ("Unable to save plugin config: " and the cause).
  virtual Status Set(const std::string& key, const ConfigValue& value) = 0;
  virtual Status Erase(const std::string& key) = 0;
};

}  // namespace sdk::plugin
