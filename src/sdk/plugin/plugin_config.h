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

  // Loads the file if that has not happened yet, and returns "" unless its
  // content was not a JSON object: then the content was kept in a copy beside
  // it and the text says where, for the trace.
  virtual std::string LoadWarning() { return ""; }
};

// Called when the file can be neither read nor created; the default writes the
// message to standard error and ends the process with status 2.
using FatalHandler = std::function<void(const sdk::Error&)>;
void DefaultFatalHandler(const sdk::Error& error);

// A plugin configuration over `path`; reads nothing yet.
std::unique_ptr<PluginConfig> NewPluginConfig(std::string path,
                                              FatalHandler fatal = DefaultFatalHandler);

}  // namespace sdk::plugin
