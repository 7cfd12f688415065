// What every command shares: its metadata from the command table, and the
// services that Setup hands it for the duration of one run.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "plugin/i18n/translator.h"
#include "plugin/metadata/command.h"
#include "plugin/metadata/metadata.h"

namespace krest {

template <class Interface, class HelperType>
class CommandBase : public Interface {
 public:
  explicit CommandBase(const CommandRow& row) : row_(row) {}

  CommandMetadata GetMetadata(const std::string& locale) override {
    return BuildMetadata(row_, *NewTranslator(locale));
  }

  void Setup(sdk::terminal::UI& ui, sdk::plugin::PluginContext& context, Client& client,
             sdk::trace::Printer& logger, HelperType& helper) override;

 protected:
  const CommandRow& row_;
  sdk::terminal::UI* ui_ = nullptr;
  sdk::plugin::PluginContext* context_ = nullptr;
  Client* client_ = nullptr;
  sdk::trace::Printer* logger_ = nullptr;
  HelperType* helper_ = nullptr;
  std::unique_ptr<Translator> tr_;
};

using InstanceCommandBase = CommandBase<Command, Helper>;
using RegistrationCommandBase = CommandBase<RegistrationCommand, RegistrationHelper>;

}  // namespace krest
