/*
 * Implements the plugin configuration: typed reads and writes over a store of raw JSON values, and
 * a file-backed store that loads lazily and rewrites the whole file on each change. PluginConfig
 * asks its ConfigStore for a raw value, treats null as absent, and runs a conversion that falls
 * back to the caller's default with a type error. FileConfigStore guards its ConfigData with a
 * shared mutex and loads it on the first read or write. It copies content that is not a JSON
 * object to a .bak file, and it calls the fatal handler only after releasing the lock.
 */
#include "sdk/plugin/plugin_config.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <shared_mutex>

#include "sdk/base/fatal.h"
#include "sdk/configuration/disk_persistor.h"
#include "sdk/i18n/i18n.h"
#include "sdk/platform/files.h"

namespace sdk::plugin {

using configuration::DiskPersistor;

namespace {

// Objects at every level are written with their members sorted by name.
ConfigValue Sorted(const ConfigValue& v) {
  // The std::map of pointers orders the keys without copying the values; each value is then sorted
  // recursively as it is inserted, which reaches nested objects too.
  if (v.is_object()) {
    std::map<std::string, const ConfigValue*> members;
    for (const auto& [k, x] : v.items()) members[k] = &x;
    ConfigValue out = ConfigValue::object();
    for (const auto& [k, x] : members) out[k] = Sorted(*x);
    return out;
  }
  // Arrays keep their element order; only objects inside them are reordered.
  if (v.is_array()) {
    ConfigValue out = ConfigValue::array();
    for (const auto& x : v) out.push_back(Sorted(x));
    return out;
  }
  return v;
}

// The document a DiskPersistor loads and saves: top-level keys mapped to raw values, turned into
// text by Marshal and back by Unmarshal.
class ConfigData : public configuration::DataInterface {
 public:
  // A std::map, so top-level keys are already ordered; Marshal still runs Sorted on each value to
  // order nested objects.
  std::map<std::string, ConfigValue> values;
  // What the file held when it was not a JSON object.
  std::string rejected;

  Result<std::string> Marshal() const override {
    ConfigValue out = ConfigValue::object();
    for (const auto& [k, v] : values) out[k] = Sorted(v);
    return sdk::json::Encode(out, 2);
  }

  // Invalid JSON and non-object content both keep the raw bytes in rejected, so EnsureLoadedLocked
  // can copy them aside. Members are merged into values: a key already present is overwritten, and
  // the others are left alone.
  Status Unmarshal(std::string_view bytes) override {
    auto parsed = sdk::json::Parse(bytes);
    Status err;
    if (!parsed) {
      err = parsed.error();
    } else if (!parsed->is_object()) {
      // For content [1,2] the message reads "the content is a list, not a JSON object".
      err = Error("the content is a " + ConfigValueTypeName(*parsed) + ", not a JSON object");
    }
    if (err) {
      rejected = std::string(bytes);
      return err;
    }
    for (const auto& [k, v] : parsed->items()) values[k] = v;
    return Ok();
  }
};

// Conversions of the typed getters; nothing when the value does not convert.
std::optional<std::string> ToText(const ConfigValue& v) {
  // Signed integers are tested before unsigned ones because an unsigned value also reports
  // is_number_integer.
  if (v.is_string()) return v.get<std::string>();
  if (v.is_boolean()) return v.get<bool>() ? "true" : "false";
  if (v.is_number_integer() && !v.is_number_unsigned()) return std::to_string(v.get<int64_t>());
  if (v.is_number_unsigned()) return std::to_string(v.get<uint64_t>());
  if (v.is_number_float()) {
    // Shortest text that reads back as the same number, never with an exponent.
    char buf[512];
    // Fixed format with no precision gives the shortest round-trip text in plain notation, so 1e20
    // becomes "100000000000000000000" and 0.5 stays "0.5"; a to_chars error yields no text.
    auto res = std::to_chars(buf, buf + sizeof buf, v.get<double>(), std::chars_format::fixed);
    if (res.ec != std::errc()) return std::nullopt;
    return std::string(buf, res.ptr);
  }
  // Null, arrays and objects never convert to text.
  return std::nullopt;
}

// Only a bool or one of the twelve listed spellings converts; numbers, even 0 and 1, do not, nor
// does "yes" or " true".
std::optional<bool> ToBool(const ConfigValue& v) {
  if (v.is_boolean()) return v.get<bool>();
  if (!v.is_string()) return std::nullopt;
  const auto& s = v.get_ref<const std::string&>();
  if (s == "1" || s == "t" || s == "T" || s == "TRUE" || s == "true" || s == "True") return true;
  if (s == "0" || s == "f" || s == "F" || s == "FALSE" || s == "false" || s == "False")
    return false;
  return std::nullopt;
}

// An integer with an optional sign and a base prefix: 0x hexadecimal, 0o or a
// leading 0 octal, 0b binary, otherwise decimal.
std::optional<int64_t> ParseInteger(std::string_view s) {
  // The sign is taken before the prefix, so "-0x10" gives -16, while "0x-10" fails because
  // from_chars into an unsigned type rejects a minus.
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  // A prefix needs two characters, so "0" alone stays decimal zero. "017" drops the 0 and reads 17
  // in base 8, giving 15, and "08" fails because 8 is not an octal digit.
  if (s.size() >= 2 && s[0] == '0') {
    char p = s[1];
    if (p == 'x' || p == 'X') {
      base = 16;
      s.remove_prefix(2);
    } else if (p == 'o' || p == 'O') {
      base = 8;
      s.remove_prefix(2);
    } else if (p == 'b' || p == 'B') {
      base = 2;
      s.remove_prefix(2);
    } else {
      base = 8;
      s.remove_prefix(1);
    }
  }
  // A bare sign or a bare prefix such as "0x" leaves nothing to parse and fails.
  if (s.empty()) return std::nullopt;
  uint64_t magnitude = 0;
  // Reading into uint64_t lets the magnitude of INT64_MIN be parsed; trailing characters or a
  // value beyond 2^64-1 fail.
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  constexpr uint64_t kMaxPositive = static_cast<uint64_t>(INT64_MAX);
  // A magnitude of kMaxPositive + 1 cannot be negated as an int64_t, so "-9223372036854775808"
  // maps straight to INT64_MIN.
  if (negative) {
    if (magnitude > kMaxPositive + 1) return std::nullopt;
    return magnitude == kMaxPositive + 1 ? INT64_MIN : -static_cast<int64_t>(magnitude);
  }
  if (magnitude > kMaxPositive) return std::nullopt;
  return static_cast<int64_t>(magnitude);
}

// Booleans, null and containers do not convert; strings go through ParseInteger.
std::optional<int64_t> ToInt(const ConfigValue& v) {
  if (v.is_number_unsigned()) {
    auto u = v.get<uint64_t>();
    if (u > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<int64_t>();
  if (v.is_number_float()) {
    // Truncation goes toward zero, so 2.9 gives 2 and -2.9 gives -2; a NaN fails the range test
    // below because both comparisons are false.
    double d = std::trunc(v.get<double>());
    // Only what an integer can hold; 2^63 itself is already too large.
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return std::nullopt;
    return static_cast<int64_t>(d);
  }
  if (v.is_string()) return ParseInteger(v.get_ref<const std::string&>());
  return std::nullopt;
}

// Any JSON number converts, though integers beyond 2^53 lose precision. A leading plus, which
// from_chars does not accept, is stripped only when a digit or other non-sign follows, so "++1"
// and "+-1" still fail.
std::optional<double> ToFloat(const ConfigValue& v) {
  if (v.is_number()) return v.get<double>();
  if (!v.is_string()) return std::nullopt;
  std::string_view s = v.get_ref<const std::string&>();
  if (s.size() > 1 && s[0] == '+' && s[1] != '-' && s[1] != '+') s.remove_prefix(1);
  double d = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return d;
}

// One element that does not convert fails the whole list, so ["1", "x"] read as a list of int
// gives nothing rather than [1].
template <class T, class Convert>
std::optional<std::vector<T>> ToList(const ConfigValue& v, Convert convert) {
  if (!v.is_array()) return std::nullopt;
  std::vector<T> out;
  for (const auto& item : v) {
    auto c = convert(item);
    if (!c) return std::nullopt;
    out.push_back(std::move(*c));
  }
  return out;
}

// The store of a plugin configuration file.
class FileConfigStore : public ConfigStore {
 public:
  // Nothing is read here; the file is loaded on the first Load, Get, Set or Erase.
  FileConfigStore(std::string path, FatalHandler fatal)
      : persistor_(std::move(path)), fatal_(std::move(fatal)) {}

  // The result is the warning left by EnsureLoadedLocked, empty unless unparsable content was
  // moved aside.
  std::string Load() override {
    return Read([&] { return warning_; });
  }

  std::optional<ConfigValue> Get(const std::string& key) override {
    return Read([&]() -> std::optional<ConfigValue> {
      auto it = data_.values.find(key);
      if (it == data_.values.end()) return std::nullopt;
      return it->second;
    });
  }

  // When the file could not be read, Write leaves the map untouched and returns the load error.
  Status Set(const std::string& key, const ConfigValue& value) override {
    return Write([&] { data_.values[key] = value; });
  }

  Status Erase(const std::string& key) override {
    return Write([&] { data_.values.erase(key); });
  }

 private:
  // The fast path takes a shared lock and reads only if loaded_ is set. Otherwise an exclusive
  // lock loads, which does nothing if another thread already did, and reads under that same lock.
  // The fatal handler runs after the lock is released, never while mu_ is held.
  template <class F>
  auto Read(F read) -> std::invoke_result_t<F> {
    {
      std::shared_lock lock(mu_);
      if (loaded_) return read();
    }
    Status fatal;
    std::invoke_result_t<F> result;
    {
      std::unique_lock lock(mu_);
      fatal = EnsureLoadedLocked();
      result = read();
    }
    if (fatal) fatal_(*fatal);
    return result;
  }

  // The change stays in memory even when the save fails.
  template <class F>
  Status Write(F change) {
    // Load, change and save all happen under the exclusive lock, so concurrent writes are saved
    // one at a time.
    Status fatal, result;
    {
      std::unique_lock lock(mu_);
      fatal = EnsureLoadedLocked();
      if (load_error_) {
        // Never write over a file that could not be read.
        result = load_error_;
      } else {
        change();
        // Save writes the whole of data_, not just the changed key.
        result = persistor_.Save(data_);
      }
    }
    if (fatal) fatal_(*fatal);
    return result;
  }

  // The load error the first time only, for the fatal handler.
  Status EnsureLoadedLocked() {
    // loaded_ is set before loading, so a failed load is never retried; later calls see the
    // failure only through load_error_, which makes every later Set and Erase fail the same way.
    if (loaded_) return Ok();
    loaded_ = true;
    Status err = persistor_.Load(data_);
    // Only a parse error is recovered here; any other load error is returned unchanged.
    if (err && err->Is(configuration::kParseError)) {
      // Not a JSON object: keep the content beside the file before anything
      // can write over it, and start with an empty configuration.
      std::string backup = persistor_.path() + ".bak";
      // If the backup cannot be written, the combined message becomes the load error, so writes
      // stay refused and the unreadable file is left as it is.
      if (auto berr = platform::WriteFileAtomic(backup, data_.rejected, 0600)) {
        err =
            Error(err->message() + "; keeping a copy in " + backup + " failed: " + berr->message());
      } else {
        warning_ = err->message() + "; the content was kept in " + backup +
                   " and the plugin configuration starts empty";
        // Clearing the error lets the store start empty and accept writes, which then replace the
        // unreadable file.
        data_.values.clear();
        err.reset();
      }
      // The raw text is dropped on both paths once the copy has been tried.
      data_.rejected.clear();
    }
    load_error_ = err;
    return err;
  }

  DiskPersistor persistor_;
  FatalHandler fatal_;
  // mu_ guards loaded_, load_error_, data_ and warning_.
  std::shared_mutex mu_;
  bool loaded_ = false;
  Status load_error_;
  ConfigData data_;
  std::string warning_;
};

}  // namespace

// All three number representations share the name "number", so the error cannot tell an int from a
// float; any type not listed reports "unknown".
std::string ConfigValueTypeName(const ConfigValue& value) {
  switch (value.type()) {
    case ConfigValue::value_t::string:
      return "string";
    case ConfigValue::value_t::boolean:
      return "bool";
    case ConfigValue::value_t::number_integer:
    case ConfigValue::value_t::number_unsigned:
    case ConfigValue::value_t::number_float:
      return "number";
    case ConfigValue::value_t::array:
      return "list";
    case ConfigValue::value_t::object:
      return "map";
    case ConfigValue::value_t::null:
      return "null";
    default:
      return "unknown";
  }
}

std::string PluginConfigInvalidTypeError::Message() const {
  return "plugin config: invalid type of value for key '" + Key + "', expected type " +
         ExpectedType + ", but got " + ConfigValueTypeName(Value);
}

Error PluginConfigInvalidTypeError::ToError() const {
  // The key travels as the error's detail, with kind kPluginConfigInvalidTypeError.
  return Error(Message(), kPluginConfigInvalidTypeError).WithDetail(Key);
}

void DefaultFatalHandler(const sdk::Error& error) { Fatal(error.message()); }

// The same contract as the file store, without persistence: Set and Erase always succeed, and
// erasing an absent key does nothing.
std::optional<ConfigValue> MemoryConfigStore::Get(const std::string& key) {
  auto it = values.find(key);
  if (it == values.end()) return std::nullopt;
  return it->second;
}

Status MemoryConfigStore::Set(const std::string& key, const ConfigValue& value) {
  values[key] = value;
  return Ok();
}

Status MemoryConfigStore::Erase(const std::string& key) {
  values.erase(key);
  return Ok();
}

PluginConfig::PluginConfig(std::unique_ptr<ConfigStore> store) : store_(std::move(store)) {}

// Null stored under a key reads as absent here, so Exists and every typed getter treat it like a
// missing key, though the store still holds it.
std::optional<ConfigValue> PluginConfig::Get(const std::string& key) {
  auto v = store_->Get(key);
  if (!v || v->is_null()) return std::nullopt;
  return v;
}

ConfigValue PluginConfig::GetWithDefault(const std::string& key, const ConfigValue& fallback) {
  auto v = Get(key);
  return v ? *v : fallback;
}

bool PluginConfig::Exists(const std::string& key) { return Get(key).has_value(); }

// An absent or null value gives the fallback with no error, and a convertible value gives the
// conversion. Anything else gives the fallback plus a type error; GetInt on "abc" returns 0 with a
// message ending "expected type int, but got string".
template <class T, class F>
Typed<T> PluginConfig::Convert(const std::string& key, const char* expected, T fallback,
                               F convert) {
  auto v = Get(key);
  if (!v) return {std::move(fallback), Ok()};
  auto converted = convert(*v);
  if (converted) return {std::move(*converted), Ok()};
  return {std::move(fallback), PluginConfigInvalidTypeError{key, expected, *v}.ToError()};
}

Typed<std::string> PluginConfig::GetString(const std::string& key) {
  return GetStringWithDefault(key, "");
}

Typed<std::string> PluginConfig::GetStringWithDefault(const std::string& key,
                                                      const std::string& d) {
  // Through ToText, 42 reads as "42" and true as "true"; a list or map is a type error.
  return Convert<std::string>(key, "string", d, ToText);
}

Typed<bool> PluginConfig::GetBool(const std::string& key) { return GetBoolWithDefault(key, false); }

Typed<bool> PluginConfig::GetBoolWithDefault(const std::string& key, bool d) {
  return Convert<bool>(key, "bool", d, ToBool);
}

Typed<std::int64_t> PluginConfig::GetInt(const std::string& key) {
  return GetIntWithDefault(key, 0);
}

Typed<std::int64_t> PluginConfig::GetIntWithDefault(const std::string& key, std::int64_t d) {
  // "0x1f" reads as 31 and 2.9 as 2; a value outside the int64 range is a type error and yields d.
  return Convert<std::int64_t>(key, "int", d, ToInt);
}

Typed<double> PluginConfig::GetFloat(const std::string& key) { return GetFloatWithDefault(key, 0); }

Typed<double> PluginConfig::GetFloatWithDefault(const std::string& key, double d) {
  return Convert<double>(key, "float", d, ToFloat);
}

// Elements are returned as stored, unconverted; only a value that is not an array is an error.
Typed<std::vector<ConfigValue>> PluginConfig::GetSlice(const std::string& key) {
  return Convert<std::vector<ConfigValue>>(
      key, "list", {}, [](const ConfigValue& v) -> std::optional<std::vector<ConfigValue>> {
        if (!v.is_array()) return std::nullopt;
        return std::vector<ConfigValue>(v.begin(), v.end());
      });
}

// Each element goes through ToText, so [1, "a", true] gives "1", "a", "true", while a nested list
// or null element fails the whole key.
Typed<std::vector<std::string>> PluginConfig::GetStringSlice(const std::string& key) {
  return Convert<std::vector<std::string>>(key, "list of string", {}, [](const ConfigValue& v) {
    return ToList<std::string>(v, ToText);
  });
}

Typed<std::vector<std::int64_t>> PluginConfig::GetIntSlice(const std::string& key) {
  return Convert<std::vector<std::int64_t>>(
      key, "list of int", {}, [](const ConfigValue& v) { return ToList<std::int64_t>(v, ToInt); });
}

Typed<std::vector<double>> PluginConfig::GetFloatSlice(const std::string& key) {
  return Convert<std::vector<double>>(
      key, "list of float", {}, [](const ConfigValue& v) { return ToList<double>(v, ToFloat); });
}

Typed<std::map<std::string, ConfigValue>> PluginConfig::GetStringMap(const std::string& key) {
  return Convert<std::map<std::string, ConfigValue>>(
      key, "map", {},
      [](const ConfigValue& v) -> std::optional<std::map<std::string, ConfigValue>> {
        // Any JSON object converts; member values are copied without conversion.
        if (!v.is_object()) return std::nullopt;
        std::map<std::string, ConfigValue> out;
        for (const auto& [k, x] : v.items()) out[k] = x;
        return out;
      });
}

Typed<std::map<std::string, std::string>> PluginConfig::GetStringMapString(const std::string& key) {
  return Convert<std::map<std::string, std::string>>(
      key, "map of string", {},
      [](const ConfigValue& v) -> std::optional<std::map<std::string, std::string>> {
        // Every member must convert through ToText; one null or nested value makes the whole map a
        // type error.
        if (!v.is_object()) return std::nullopt;
        std::map<std::string, std::string> out;
        for (const auto& [k, x] : v.items()) {
          auto t = ToText(x);
          if (!t) return std::nullopt;
          out[k] = std::move(*t);
        }
        return out;
      });
}

namespace {

Error SaveError(const Error& cause) {
  // The prefix passes through i18n::T for translation; the cause's text is appended as is.
  return Error(sdk::i18n::T("Unable to save plugin config: ") + cause.message());
}

}  // namespace

Status PluginConfig::Set(const std::string& key, const ConfigValue& value) {
  // Only the wrapped message is returned; the cause's kind is not carried over.
  if (auto err = store_->Set(key, value)) return SaveError(*err);
  return Ok();
}

Status PluginConfig::Erase(const std::string& key) {
  if (auto err = store_->Erase(key)) return SaveError(*err);
  return Ok();
}

// With the file store this triggers the first load, which may call the fatal handler; a store that
// does not override Load returns "".
std::string PluginConfig::LoadWarning() { return store_->Load(); }

std::unique_ptr<PluginConfig> NewPluginConfig(std::string path, FatalHandler fatal) {
  // Wraps a FileConfigStore over path; nothing is read until the first call.
  return std::make_unique<PluginConfig>(
      std::make_unique<FileConfigStore>(std::move(path), std::move(fatal)));
}

}  // namespace sdk::plugin
