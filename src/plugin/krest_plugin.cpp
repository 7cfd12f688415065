#include "plugin/krest_plugin.h"

#include "plugin/commands/instance.h"
#include "plugin/commands/instance_create.h"
#include "plugin/commands/instance_delete.h"
#include "plugin/commands/instance_update.h"
#include "plugin/commands/instances.h"
#include "plugin/commands/registration_create.h"
#include "plugin/commands/registration_key_create.h"
#include "plugin/i18n/translator.h"

namespace krest {

namespace {
std::string& UserLocaleStorage() {
  static std::string locale;
  return locale;
}
}  // namespace

void SetUserLocale(std::string locale) { UserLocaleStorage() = std::move(locale); }
const std::string& UserLocale() { return UserLocaleStorage(); }

std::vector<std::unique_ptr<Command>> getCommands() {
  std::vector<std::unique_ptr<Command>> list;
  list.push_back(std::make_unique<CreateInstance>());
  list.push_back(std::make_unique<GetInstance>());
  list.push_back(std::make_unique<GetInstances>());
  list.push_back(std::make_unique<DeleteInstance>());
  list.push_back(std::make_unique<UpdateInstance>());
  return list;
}

std::vector<std::unique_ptr<RegistrationCommand>> getRegistrationCommands() {
  std::vector<std::unique_ptr<RegistrationCommand>> list;
  list.push_back(std::make_unique<CreateRegistration>());
  list.push_back(std::make_unique<RegistrationKeyCreate>());
  return list;
}

struct KrestPlugin::Services {};

KrestPlugin::KrestPlugin() : services_(std::make_unique<Services>()) {}
KrestPlugin::~KrestPlugin() = default;

sdk::plugin::PluginMetadata KrestPlugin::GetMetadata() {
  auto tr = NewTranslator(UserLocale());
  sdk::plugin::PluginMetadata md;
  md.Name = kNamespace;
  md.Version = {1, 4, 4};
  md.Namespaces.push_back({"", kNamespace, tr->Tr("krestNamespace"), ""});
  auto add = [&](const CommandMetadata& c) {
    md.Commands.push_back({c.Namespace, c.Name, c.Description, c.Usage, c.Flags});
  };
  for (const auto& cmd : getCommands()) add(cmd->GetMetadata(UserLocale()));
  for (const auto& cmd : getRegistrationCommands()) add(cmd->GetMetadata(UserLocale()));
  return md;
}

}  // namespace krest

namespace krest {

void KrestPlugin::Run(sdk::plugin::PluginContext& context, const std::vector<std::string>& args) {
  (void)context;
  (void)args;
}

}  // namespace krest
