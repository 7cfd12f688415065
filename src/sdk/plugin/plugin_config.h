// The plugin's own persistent key/value store: a JSON object in config.json of
// the plugin directory, loaded on first use and rewritten whole on every change
// (members sorted by name, two-space indent, mode 0600, atomically).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sdk/base/json.h"
#include "sdk/base/result.h"

namespace sdk::plugin {

// A stored value is whatever JSON holds.
using ConfigValue = sdk::json::Json;

// Kind of the error a typed getter returns for a value of another type.
inline constexpr const char* kPluginConfigInvalidTypeError = "PluginConfigInvalidTypeError";

struct PluginConfigInvalidTypeError {
  std::string Key;
  std::string ExpectedType;
  ConfigValue Value;

  // "plugin config: invalid type of value for key '<key>', expected type
  // <expected>, but got <type of the value>".
  std::string Message() const;
  Error ToError() const;
};

// The type name the type error gives for a value: string, bool, number,
// list, map or null.
std::string ConfigValueTypeName(const ConfigValue& value);

template <class T>
struct Typed {
  T value{};
  Status error;  // a PluginConfigInvalidTypeError (kind "PluginConfigInvalidTypeError")
};

// Where the values of a plugin configuration live: one raw JSON value per
// key. The typed getters are PluginConfig's, the same over every store.
class ConfigStore {
 public:
  virtual ~ConfigStore() = default;
  // Loads what backs the store if that has not happened yet. Returns "" or,
  // when the content was unusable and was set aside, a text for the trace.
  virtual std::string Load() { return ""; }
  // The value as stored (null included); nothing when the key is absent.
  virtual std::optional<ConfigValue> Get(const std::string& key) = 0;
  // Store/remove and keep; the change stays even when keeping it fails.
  virtual Status Set(const std::string& key, const ConfigValue& value) = 0;
  virtual Status Erase(const std::string& key) = 0;
};

// A store in memory, for tests.
class MemoryConfigStore : public ConfigStore {
 public:
  std::optional<ConfigValue> Get(const std::string& key) override;
  Status Set(const std::string& key, const ConfigValue& value) override;
  Status Erase(const std::string& key) override;

  std::map<std::string, ConfigValue> values;
};

class PluginConfig {
 public:
  explicit PluginConfig(std::unique_ptr<ConfigStore> store);
  virtual ~PluginConfig() = default;
  PluginConfig(const PluginConfig&) = delete;
  PluginConfig& operator=(const PluginConfig&) = delete;

  // Nothing when the key is absent or holds null.
  std::optional<ConfigValue> Get(const std::string& key);
  ConfigValue GetWithDefault(const std::string& key, const ConfigValue& fallback);
  bool Exists(const std::string& key);
  // A value of another kind is converted where that makes sense (a number or
  // a bool reads as text, a text such as "0x1f" or "true" as a number or a
  // bool); otherwise the default comes back with a type error.
  Typed<std::string> GetString(const std::string& key);
  Typed<std::string> GetStringWithDefault(const std::string& key, const std::string& d);
  Typed<bool> GetBool(const std::string& key);
  Typed<bool> GetBoolWithDefault(const std::string& key, bool d);
  Typed<std::int64_t> GetInt(const std::string& key);
  Typed<std::int64_t> GetIntWithDefault(const std::string& key, std::int64_t d);
  Typed<double> GetFloat(const std::string& key);
  Typed<double> GetFloatWithDefault(const std::string& key, double d);
  Typed<std::vector<ConfigValue>> GetSlice(const std::string& key);
  Typed<std::vector<std::string>> GetStringSlice(const std::string& key);
  Typed<std::vector<std::int64_t>> GetIntSlice(const std::string& key);
  Typed<std::vector<double>> GetFloatSlice(const std::string& key);
  Typed<std::map<std::string, ConfigValue>> GetStringMap(const std::string& key);
  Typed<std::map<std::string, std::string>> GetStringMapString(const std::string& key);
  // Store/remove and write the whole file; the change stays in memory even
  // when the write fails ("Unable to save plugin config: " and the cause).
  Status Set(const std::string& key, const ConfigValue& value);
  Status Erase(const std::string& key);

  // Loads the file if that has not happened yet, and returns "" unless its
  // content was not a JSON object: then the content was kept in a copy beside
  // it and the text says where, for the trace.
  std::string LoadWarning();

 protected:
  ConfigStore& store() { return *store_; }

 private:
  template <class T, class F>
  Typed<T> Convert(const std::string& key, const char* expected, T fallback, F convert);

  std::unique_ptr<ConfigStore> store_;
};

// Called when the file can be neither read nor created; the default writes the
// message to standard error and ends the process with status 2.
using FatalHandler = std::function<void(const sdk::Error&)>;
void DefaultFatalHandler(const sdk::Error& error);

// A plugin configuration over `path`; reads nothing yet.
std::unique_ptr<PluginConfig> NewPluginConfig(std::string path,
                                              FatalHandler fatal = DefaultFatalHandler);

}  // namespace sdk::plugin
