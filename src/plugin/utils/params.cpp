/*
 * Reads a parameter from the command line or a file, and checks environment settings.
 * GetParamFromCmdlineOrFile prefers the command-line value; otherwise it reads and trims the file
 * and can flatten it to one line. ExtractEnvConfig splits each name=value entry, checks the name
 * and the value, and builds a map sorted by name.
 */
#include "plugin/utils/params.h"

#include "plugin/utils/registration_helper.h"

#include <cstddef>
#include <filesystem>

#include "sdk/base/utf8.h"
#include "sdk/platform/files.h"

namespace krest {

namespace {

// A name may have at most 64 ASCII letters, digits or underscores. A value may have at most 4096
// bytes, counted in bytes rather than characters.
constexpr std::size_t kMaxEnvNameLength = 64;
constexpr std::size_t kMaxEnvValueBytes = 4096;

bool IsBlank(const std::string& text) { return TrimUnicodeSpace(text).empty(); }

bool IsValidEnvName(const std::string& name) {
  if (name.empty() || name.size() > kMaxEnvNameLength) return false;
  for (char c : name) {
    bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::string ToOneLine(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A CRLF loses its CR, and each LF becomes the two characters backslash and n. For example, a,
    // CR, LF, b becomes a\nb, four characters. A lone CR is kept.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    if (text[i] == '\n') {
      out += "\\n";
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::string TrimUnicodeSpace(const std::string& text) { return sdk::TrimSpace(text); }

sdk::Result<std::string> GetParamFromCmdlineOrFile(sdk::trace::Printer& logger,
                                                   const Translator& tr,
                                                   const std::string& cmdlineParam,
                                                   const std::string& filePath,
                                                   bool convertToOneLiner) {
  logger.Traceln(">> getParamFromCmdlineOrFile");
  std::string result;
  // A nonempty command-line value wins even when a path is given. With both empty, the result is
  // empty text, not an error.
  if (!cmdlineParam.empty()) {
    result = cmdlineParam;
  } else if (!filePath.empty()) {
    if (!sdk::platform::FileExists(filePath)) return sdk::Error(tr.TrP("fileNotExist", filePath));
    auto content = sdk::platform::ReadFile(CleanPath(filePath));
    if (!content.ok()) {
      return sdk::Error(
          tr.TrPs("readParamFailed", {{"filePath", filePath}, {"error", content.error()}}));
    }
    // Only file content is trimmed and flattened; a command-line value is used exactly as typed.
    result = TrimUnicodeSpace(content.value());
    if (convertToOneLiner) result = ToOneLine(result);
  }
  logger.Tracef("<< getParamFromCmdlineOrFile: %s", result);
  return result;
}

sdk::Result<std::map<std::string, std::string>> ExtractEnvConfig(
    sdk::trace::Printer& logger, const Translator& tr, const std::vector<std::string>& env) {
  logger.Tracef("Env config: %v \n", env);
  std::map<std::string, std::string> settings;
  for (const std::string& entry : env) {
    logger.Tracef("Process environment variable: %v \n", entry);
    // Split at the first '=', so A=b=c sets A to b=c.
    const std::size_t eq = entry.find('=');
    // Every failure names the whole list, as the user typed it.
    if (eq == std::string::npos) return sdk::Error(tr.TrP("invalidEnvConfig", env));
    std::string name = entry.substr(0, eq);
    if (!IsValidEnvName(name)) return sdk::Error(tr.TrP("invalidEnvName", env));
    std::string value = entry.substr(eq + 1);
    // Blank means nothing but Unicode white space. The stored value itself is not trimmed.
    if (IsBlank(value) || value.size() > kMaxEnvValueBytes) {
      return sdk::Error(tr.TrP("invalidEnvValue", env));
    }
    // A repeated name keeps its last value, and the map orders names alphabetically rather than by
    // input order.
    settings[std::move(name)] = std::move(value);
  }
  return settings;
}

}  // namespace krest
