#include "plugin/utils/params.h"

#include <utf8proc.h>

#include <cstddef>
#include <filesystem>

#include "sdk/platform/files.h"

namespace krest {

namespace {

constexpr std::size_t kMaxEnvNameLength = 64;
constexpr std::size_t kMaxEnvValueBytes = 4096;

// The code points of Unicode's White_Space property.
bool IsUnicodeSpace(utf8proc_int32_t c) {
  switch (c) {
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// Calls `visit(offset, length, is_space)` for every code point of `text`; a
// byte that starts no valid UTF-8 sequence counts as one non-space unit.
template <class Visit>
void ForEachCodePoint(const std::string& text, Visit visit) {
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  const auto size = static_cast<utf8proc_ssize_t>(text.size());
  utf8proc_ssize_t pos = 0;
  while (pos < size) {
    utf8proc_int32_t cp = 0;
    utf8proc_ssize_t n = utf8proc_iterate(p + pos, size - pos, &cp);
    bool space = n > 0 && IsUnicodeSpace(cp);
    if (n <= 0) n = 1;
    visit(static_cast<std::size_t>(pos), static_cast<std::size_t>(n), space);
    pos += n;
  }
}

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

std::string TrimUnicodeSpace(const std::string& text) {
  std::size_t first = std::string::npos;
  std::size_t end = 0;
  ForEachCodePoint(text, [&](std::size_t pos, std::size_t n, bool space) {
    if (space) return;
    if (first == std::string::npos) first = pos;
    end = pos + n;
  });
  if (first == std::string::npos) return "";
  return text.substr(first, end - first);
}

std::string CleanPath(const std::string& path) {
  std::string cleaned = std::filesystem::path(path).lexically_normal().string();
  // lexically_normal keeps a trailing separator ("a/b/" and "a/b/.." end in
  // one); a cleaned path names the entry itself.
  while (cleaned.size() > 1 && cleaned.back() == '/') cleaned.pop_back();
  return cleaned.empty() ? "." : cleaned;
}

sdk::Result<std::string> GetParamFromCmdlineOrFile(sdk::trace::Printer& logger,
                                                   const Translator& tr,
                                                   const std::string& cmdlineParam,
                                                   const std::string& filePath,
                                                   bool convertToOneLiner) {
  logger.Traceln(">> getParamFromCmdlineOrFile");
  std::string result;
  if (!cmdlineParam.empty()) {
    result = cmdlineParam;
  } else if (!filePath.empty()) {
    if (!sdk::platform::FileExists(filePath)) return sdk::Error(tr.TrP("fileNotExist", filePath));
    auto content = sdk::platform::ReadFile(CleanPath(filePath));
    if (!content.ok()) {
      return sdk::Error(
          tr.TrPs("readParamFailed", {{"filePath", filePath}, {"error", content.error()}}));
    }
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
    const std::size_t eq = entry.find('=');
    // Every failure names the whole list, as the user typed it.
    if (eq == std::string::npos) return sdk::Error(tr.TrP("invalidEnvConfig", env));
    std::string name = entry.substr(0, eq);
    if (!IsValidEnvName(name)) return sdk::Error(tr.TrP("invalidEnvName", env));
    std::string value = entry.substr(eq + 1);
    if (IsBlank(value) || value.size() > kMaxEnvValueBytes) {
      return sdk::Error(tr.TrP("invalidEnvValue", env));
    }
    settings[std::move(name)] = std::move(value);
  }
  return settings;
}

}  // namespace krest
