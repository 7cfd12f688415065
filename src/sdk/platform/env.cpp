/*
 * Implements the environment seam: the process environment read through getenv, a map-backed
 * environment for tests, and flavour-dependent helpers for the home directory and path joining.
 */
#include "sdk/platform/env.h"

#include <cstdlib>

namespace sdk::platform {

namespace {

class ProcessEnvironment : public Environment {
 public:
  std::string Get(std::string_view name) const override {
    const char* v = std::getenv(std::string(name).c_str());
    // A variable that is unset and one that is set to an empty value both read as "".
    return v ? v : "";
  }
};

}  // namespace

Flavour HostFlavour() {
#ifdef _WIN32
  return Flavour::kWindows;
#else
  return Flavour::kPosix;
#endif
}

const Environment& ProcessEnv() {
  // Built once, on first use.
  static const ProcessEnvironment env;
  return env;
}

std::string MapEnvironment::Get(std::string_view name) const {
  auto it = vars_.find(std::string(name));
  return it == vars_.end() ? "" : it->second;
}

std::string FirstSet(const Environment& env, std::initializer_list<std::string_view> names) {
  for (auto n : names) {
    std::string v = env.Get(n);
    if (!v.empty()) return v;
  }
  return "";
}

std::string UserHomeDir(const Environment& env, Flavour flavour) {
  if (flavour == Flavour::kWindows) {
    // If only one of the two is set, that part alone is used; USERPROFILE applies only when both
    // are empty.
    std::string home = env.Get("HOMEDRIVE") + env.Get("HOMEPATH");
    if (!home.empty()) return home;
    return env.Get("USERPROFILE");
  }
  return env.Get("HOME");
}

char PathSeparator(Flavour flavour) { return flavour == Flavour::kWindows ? '\\' : '/'; }

std::string JoinPath(std::string_view dir, std::string_view name, Flavour flavour) {
  // An empty dir gives the name alone, which also keeps out.back() from running on an empty
  // string.
  if (dir.empty()) return std::string(name);
  std::string out(dir);
  char sep = PathSeparator(flavour);
  // A separator is added only when dir does not already end in one, and on Windows a trailing '/'
  // counts too: ("C:/x/", "y") gives "C:/x/y", and on POSIX ("/a", "b") gives "/a/b".
  if (out.back() != sep && !(flavour == Flavour::kWindows && out.back() == '/')) out += sep;
  out += name;
  return out;
}

}  // namespace sdk::platform
