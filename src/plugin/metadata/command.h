// The interface every command implements, and its description.
#pragma once

#include <string>
#include <vector>

#include "sdk/base/result.h"
#include "sdk/plugin/plugin.h"

namespace krest {

class Session;

struct CommandMetadata {
  std::string Namespace;  // always "krest"
  std::string Name;       // matched against the first argument
  std::string Alias;      // kept in the record only; neither sent nor matched
  std::string Description;
  std::string Usage;
  std::vector<sdk::plugin::Flag> Flags;
};

inline constexpr const char* kNamespace = "krest";

class Command {
 public:
  virtual ~Command() = default;
  virtual CommandMetadata GetMetadata(const std::string& locale) = 0;
  // The command keeps the session for its run; the session outlives it.
  virtual void Setup(Session& session) = 0;
  // `args` is the whole argument list, the command name first.
  virtual sdk::Status Run(const std::vector<std::string>& args) = 0;
};

}  // namespace krest
