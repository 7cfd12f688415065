// The registration commands' helper: the checks every registration input
// passes before it is used (they also validate prompt answers) and the readers
// of the key and password files. It holds the translator of the user's locale,
// so each failed rule reads in the user's language; file-system errors are
// passed on as they come.
//
// The repository-name check knows the registry hosts: Docker Hub and the
// container registry's five regional hosts under its domain. The domain is a
// build setting that KREST_REGISTRY_DOMAIN replaces when set and not empty.
#pragma once

#include <memory>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "plugin/i18n/translator.h"
#include "sdk/base/result.h"
#include "sdk/platform/env.h"

namespace krest {

struct RegistryHosts {
  std::string docker_hub;             // "docker.io"
  std::vector<std::string> regional;  // jp., au., de., uk. and us. before the domain
};

RegistryHosts RegistryHostsFrom(const sdk::platform::Environment& env);

class RegistrationHelper {
 public:
  RegistrationHelper(const Translator& tr, RegistryHosts hosts);
  virtual ~RegistrationHelper() = default;
  RegistrationHelper(const RegistrationHelper&) = delete;
  RegistrationHelper& operator=(const RegistrationHelper&) = delete;

  const RegistryHosts& Hosts() const { return hosts_; }
  // Whether the repository lives on Docker Hub (a plain prefix test).
  bool IsDockerHubRepository(const std::string& repo_name) const;

  sdk::Status ValidateRepoName(const std::string& name) const;
  sdk::Status ValidateUserName(const std::string& name) const;
  sdk::Status ValidatePassword(const std::string& password) const;
  sdk::Status ValidatePasswordFile(const std::string& path) const;
  sdk::Result<std::string> RetrievePassword(const std::string& path) const;
  bool ValidateEnvKey(const std::string& key) const;
  sdk::Status ValidateEnvKeysInput(const std::string& list) const;
  sdk::Status ValidateImageKeyID(const std::string& id) const;
  sdk::Status ValidateImageKeyPublic(const std::string& key) const;
  sdk::Status ValidateImageKeyPublicFile(const std::string& path) const;
  sdk::Result<std::string> RetrieveImageKeyPublic(const std::string& path) const;
  sdk::Status ValidatePublicKey(const std::string& key) const;
  sdk::Status ValidatePublicKeyFile(const std::string& path) const;
  sdk::Result<std::string> RetrievePublicKey(const std::string& path) const;
  sdk::Status ValidatePrivateKey(const std::string& key) const;
  sdk::Status ValidatePrivateKeyFile(const std::string& path) const;
  sdk::Result<std::string> RetrievePrivateKey(const std::string& path) const;
  sdk::Status ValidatePassPhraseFile(const std::string& path) const;

 private:
  sdk::Error Invalid(std::string_view id) const;

  const Translator& tr_;
  RegistryHosts hosts_;
  std::regex repo_name_;
};

// The helper for the process's environment.
std::unique_ptr<RegistrationHelper> NewRegistrationHelper(
    const Translator& tr, const sdk::platform::Environment& env = sdk::platform::ProcessEnv());

// True when something other than a directory exists at `path`. An entry that
// cannot be examined (a denied search permission, say) counts as present, so
// that no command overwrites what it could not look at.
bool FileExists(const std::string& path);

// The path with repeated separators collapsed, "." dropped and ".." resolved
// against the element before it, without asking the file system.
std::string CleanPath(const std::string& path);

// White space, Unicode spaces included, removed from both ends.
std::string TrimSpace(std::string_view s);

}  // namespace krest
