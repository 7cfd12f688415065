// The interfaces every command implements, and its description.
#pragma once

#include <string>
#include <vector>

#include "sdk/base/result.h"
#include "sdk/plugin/plugin.h"

namespace sdk::terminal {
class UI;
}
namespace sdk::trace {
class Printer;
}
namespace sdk::plugin {
class PluginContext;
}

namespace krest {

class Client;
class Helper;
class RegistrationHelper;

struct CommandMetadata {
  std::string Namespace;  // always "krest"
  std::string Name;       // matched against the first argument
  std::string Alias;      // kept in the record only; neither sent nor matched
  std::string Description;
  std::string Usage;
  std::vector<sdk::plugin::Flag> Flags;
};

inline constexpr const char* kNamespace = "krest";

// Instance commands.
class Command {
 public:
  virtual ~Command() = default;
  virtual CommandMetadata GetMetadata(const std::string& locale) = 0;
  virtual void Setup(sdk::terminal::UI& ui, sdk::plugin::PluginContext& context, Client& client,
                     sdk::trace::Printer& logger, Helper& helper) = 0;
  // `args` is the whole argument list, the command name first.
  virtual sdk::Status Run(const std::vector<std::string>& args) = 0;
};

// Registration commands: the same, with the registration helper.
class RegistrationCommand {
 public:
  virtual ~RegistrationCommand() = default;
  virtual CommandMetadata GetMetadata(const std::string& locale) = 0;
  virtual void Setup(sdk::terminal::UI& ui, sdk::plugin::PluginContext& context, Client& client,
                     sdk::trace::Printer& logger, RegistrationHelper& helper) = 0;
  virtual sdk::Status Run(const std::vector<std::string>& args) = 0;
};

}  // namespace krest
