#include "plugin/commands/command_base.h"

#include "sdk/plugin/plugin_context.h"

namespace krest {

template <class Interface, class HelperType>
void CommandBase<Interface, HelperType>::Setup(sdk::terminal::UI& ui,
                                               sdk::plugin::PluginContext& context, Client& client,
                                               sdk::trace::Printer& logger, HelperType& helper) {
  ui_ = &ui;
  context_ = &context;
  client_ = &client;
  logger_ = &logger;
  helper_ = &helper;
  tr_ = NewTranslator(context.Locale());
}

template class CommandBase<Command, Helper>;
template class CommandBase<RegistrationCommand, RegistrationHelper>;

}  // namespace krest
