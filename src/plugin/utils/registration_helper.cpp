/*
 * Checks registration inputs against fixed patterns and length ranges, and reads key and password
 * files whole before checking their content. The repository-name pattern is compiled once per
 * helper from its registry hosts, which RegistryHostsFrom derives from the environment. Each
 * Retrieve method reads a file through CleanPath and passes read errors on untranslated. It
 * returns the content, untrimmed, only when the matching Validate method accepts it. Each
 * Validate...File method is that Retrieve with the content dropped. Failed rules become translated
 * errors through Invalid.
 */
#include "plugin/utils/registration_helper.h"

#include "sdk/base/utf8.h"

#include <sys/stat.h>

#include <cerrno>

#include "krest/settings.h"
#include "sdk/base/base64.h"
#include "sdk/platform/files.h"

namespace krest {

namespace {

constexpr const char* kDockerHubHost = "docker.io";
constexpr const char* kRegions[] = {"jp", "au", "de", "uk", "us"};
constexpr const char* kPublicKeyArmorHeader = "-----BEGIN PGP PUBLIC KEY BLOCK-----";

// Escapes regular-expression metacharacters so that a host's dots match only dots: "docker.io"
// becomes "docker\.io".
std::string RegexLiteral(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

std::regex RepoNamePattern(const RegistryHosts& hosts) {
  std::string alternatives = RegexLiteral(hosts.docker_hub);
  for (const auto& host : hosts.regional) alternatives += "|" + RegexLiteral(host);
  // Example: "docker.io/abcd/my_app" matches; the namespace takes 4 to 30 and the repository name
  // 2 to 255 characters from lowercase letters, digits, "_" and "-". "docker.io/abc/app" fails on
  // its three-character namespace.
  return std::regex("^(?:" + alternatives + ")/[a-z0-9_-]{4,30}/[a-z0-9_-]{2,255}$");
}

// The fixed patterns, each compiled once.
const std::regex& UserNamePattern() {
  static const std::regex pattern("^[a-z0-9]{4,30}$");
  return pattern;
}
const std::regex& EnvKeyPattern() {
  static const std::regex pattern("^[a-zA-Z_0-9]{1,64}$");
  return pattern;
}
const std::regex& ImageKeyIDPattern() {
  static const std::regex pattern("^[a-f0-9]{64}$");
  return pattern;
}

bool InRange(const std::string& s, std::size_t min, std::size_t max) {
  return s.size() >= min && s.size() <= max;
}

sdk::Result<std::string> ReadWhole(const std::string& path) {
  return sdk::platform::ReadFile(CleanPath(path));
}

}  // namespace

RegistryHosts RegistryHostsFrom(const sdk::platform::Environment& env) {
  std::string domain = env.Get("KREST_REGISTRY_DOMAIN");
  // An unset variable and an empty one both fall back to the build setting.
  if (domain.empty()) domain = settings::kRegistryDomain;
  RegistryHosts hosts{kDockerHubHost, {}};
  for (const char* region : kRegions) hosts.regional.push_back(std::string(region) + "." + domain);
  return hosts;
}

// repo_name_ is compiled from hosts_, not from the moved-from parameter. This works only because
// hosts_ is declared before repo_name_ and is therefore initialized first.
RegistrationHelper::RegistrationHelper(const Translator& tr, RegistryHosts hosts)
    : tr_(tr), hosts_(std::move(hosts)), repo_name_(RepoNamePattern(hosts_)) {}

sdk::Error RegistrationHelper::Invalid(std::string_view id) const { return sdk::Error(tr_.Tr(id)); }

bool RegistrationHelper::IsDockerHubRepository(const std::string& repo_name) const {
  return repo_name.rfind(hosts_.docker_hub, 0) == 0;
}

sdk::Status RegistrationHelper::ValidateRepoName(const std::string& name) const {
  if (!std::regex_match(name, repo_name_)) return Invalid("invalidRepoName");
  return sdk::Ok();
}

sdk::Status RegistrationHelper::ValidateUserName(const std::string& name) const {
  if (!std::regex_match(name, UserNamePattern())) return Invalid("invalidUserName");
  return sdk::Ok();
}

sdk::Status RegistrationHelper::ValidatePassword(const std::string& password) const {
  if (!InRange(password, 6, 128)) return Invalid("invalidPassword");
  return sdk::Ok();
}

sdk::Status RegistrationHelper::ValidatePasswordFile(const std::string& path) const {
  return RetrievePassword(path).status();
}

sdk::Result<std::string> RegistrationHelper::RetrievePassword(const std::string& path) const {
  auto content = ReadWhole(path);
  if (!content.ok()) return content.error();
  // The content is checked as read, so a line end at the end of the file counts toward the 6 to
  // 128 characters.
  if (auto invalid = ValidatePassword(*content)) return *invalid;
  return content;
}

bool RegistrationHelper::ValidateEnvKey(const std::string& key) const {
  return std::regex_match(key, EnvKeyPattern());
}

sdk::Status RegistrationHelper::ValidateEnvKeysInput(const std::string& list) const {
  std::size_t start = 0;
  while (true) {
    std::size_t comma = list.find(',', start);
    // When no comma is left, comma - start is huge and substr stops at the end. Example: "A, B_1"
    // yields "A" and "B_1". An empty list, "A,,B" and a trailing comma each yield an empty key,
    // which the pattern rejects.
    std::string key = TrimSpace(std::string_view(list).substr(start, comma - start));
    if (!ValidateEnvKey(key)) return sdk::Error(tr_.TrP("invalidEnvConfig", key));
    if (comma == std::string::npos) return sdk::Ok();
    start = comma + 1;
  }
}

sdk::Status RegistrationHelper::ValidateImageKeyID(const std::string& id) const {
  if (!std::regex_match(id, ImageKeyIDPattern())) return Invalid("invalidImageKeyID");
  return sdk::Ok();
}

sdk::Status RegistrationHelper::ValidateImageKeyPublic(const std::string& key) const {
  if (!InRange(key, 20, 40960)) return Invalid("invalidImagePublicKey");
  // Past the length check, the status comes from sdk::CheckBase64 unchanged.
  return sdk::CheckBase64(key);
}

sdk::Status RegistrationHelper::ValidateImageKeyPublicFile(const std::string& path) const {
  return RetrieveImageKeyPublic(path).status();
}

sdk::Result<std::string> RegistrationHelper::RetrieveImageKeyPublic(const std::string& path) const {
  auto content = ReadWhole(path);
  if (!content.ok()) return content.error();
  if (auto invalid = ValidateImageKeyPublic(*content)) return *invalid;
  return content;
}

sdk::Status RegistrationHelper::ValidatePublicKey(const std::string& key) const {
  // The armor header must open the content, so any text before it, even white space, fails the
  // check.
  if (!InRange(key, 90, 40960) || key.rfind(kPublicKeyArmorHeader, 0) != 0) {
    return Invalid("invalidPublicKey");
  }
  return sdk::Ok();
}

sdk::Status RegistrationHelper::ValidatePublicKeyFile(const std::string& path) const {
  return RetrievePublicKey(path).status();
}

sdk::Result<std::string> RegistrationHelper::RetrievePublicKey(const std::string& path) const {
  auto content = ReadWhole(path);
  if (!content.ok()) return content.error();
  if (auto invalid = ValidatePublicKey(*content)) return *invalid;
  return content;
}

sdk::Status RegistrationHelper::ValidatePrivateKey(const std::string& key) const {
  if (key.empty()) return Invalid("invalidPrivateKey");
  return sdk::Ok();
}

sdk::Status RegistrationHelper::ValidatePrivateKeyFile(const std::string& path) const {
  return RetrievePrivateKey(path).status();
}

sdk::Result<std::string> RegistrationHelper::RetrievePrivateKey(const std::string& path) const {
  auto content = ReadWhole(path);
  if (!content.ok()) return content.error();
  if (auto invalid = ValidatePrivateKey(*content)) return *invalid;
  return content;
}

sdk::Status RegistrationHelper::ValidatePassPhraseFile(const std::string& path) const {
  // An empty path means there is no pass phrase file and is accepted. Otherwise only readability
  // is checked; the content is neither kept nor validated.
  if (path.empty()) return sdk::Ok();
  auto content = ReadWhole(path);
  if (!content.ok()) return sdk::Error(tr_.TrP("invalidPassPhrase", content.error()));
  return sdk::Ok();
}

std::unique_ptr<RegistrationHelper> NewRegistrationHelper(const Translator& tr,
                                                          const sdk::platform::Environment& env) {
  return std::make_unique<RegistrationHelper>(tr, RegistryHostsFrom(env));
}

bool FileExists(const std::string& path) {
  struct stat st;
  // Only "no such entry" and "a path element is not a directory" count as absent; any other
  // failure of stat counts as present.
  if (::stat(path.c_str(), &st) != 0) return errno != ENOENT && errno != ENOTDIR;
  return !S_ISDIR(st.st_mode);
}

std::string CleanPath(const std::string& path) {
  if (path.empty()) return ".";
  const bool rooted = path[0] == '/';
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string::npos) slash = path.size();
    std::string part = path.substr(start, slash - start);
    start = slash + 1;
    // Empty elements come from repeated, leading or trailing separators.
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A ".." pops the element before it. Above the root it is dropped, while a relative path
      // keeps its leading ".." elements. Examples: "a/./b//../c/" gives "a/c", "/../x" gives "/x",
      // and "../../a" stays "../../a".
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!rooted) {
        parts.push_back(part);
      }
      continue;
    }
    parts.push_back(std::move(part));
  }
  std::string out = rooted ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  return out.empty() ? "." : out;
}

std::string TrimSpace(std::string_view s) { return sdk::TrimSpace(s); }

}  // namespace krest
