// The seam between the program and the operating system's environment. Code
// that depends on environment variables or on the Windows/POSIX flavour takes
// them as arguments, so tests can hand it a Windows-flavoured environment.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace sdk::platform {

enum class Flavour { kPosix, kWindows };

// The flavour of the machine the program runs on.
Flavour HostFlavour();

class Environment {
 public:
  virtual ~Environment() = default;
  // The variable's value; "" when it is unset.
  virtual std::string Get(std::string_view name) const = 0;
};

// The process's own environment.
const Environment& ProcessEnv();

class MapEnvironment : public Environment {
 public:
  MapEnvironment() = default;
  explicit MapEnvironment(std::map<std::string, std::string> vars) : vars_(std::move(vars)) {}
  std::string Get(std::string_view name) const override;
  void Set(std::string name, std::string value) { vars_[std::move(name)] = std::move(value); }

 private:
  std::map<std::string, std::string> vars_;
};

// The first variable of `names` whose value is not empty, else "".
std::string FirstSet(const Environment& env, std::initializer_list<std::string_view> names);

// The user's home directory by the flavour's rules: Windows takes HOMEDRIVE and
// HOMEPATH joined (when not empty), else USERPROFILE; POSIX takes HOME.
std::string UserHomeDir(const Environment& env, Flavour flavour);

char PathSeparator(Flavour flavour);
std::string JoinPath(std::string_view dir, std::string_view name, Flavour flavour = HostFlavour());

}  // namespace sdk::platform
