#include "plugin/krest_plugin.h"

#include "plugin/command_errors.h"
#include "plugin/commands/instance.h"
#include "plugin/commands/instance_create.h"
#include "plugin/commands/instance_delete.h"
#include "plugin/commands/instance_update.h"
#include "plugin/commands/instances.h"
#include "plugin/commands/registration_create.h"
#include "plugin/commands/registration_key_create.h"
#include "plugin/errors/failure_report.h"
#include "plugin/i18n/translator.h"
#include "plugin/utils/helper.h"
#include "plugin/utils/registration_helper.h"
#include "plugin/utils/security/https_client.h"
#include "sdk/terminal/color.h"
#include "sdk/terminal/ui.h"
#include "sdk/trace/logger.h"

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

struct KrestPlugin::Services {
  std::unique_ptr<sdk::terminal::UI> ui;
  std::shared_ptr<sdk::trace::Printer> logger;
  HTTPSClient* client = nullptr;
};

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

sdk::Status KrestPlugin::initializeGlobalsAndConfig(sdk::plugin::PluginContext& context) {
  Services& s = *services_;
  if (!s.ui) {
    sdk::terminal::InitColorSupport(context.ColorEnabled());
    sdk::terminal::SetColorsOff(!sdk::terminal::ColorsEnabled());
    s.ui = sdk::terminal::NewStdUI();
  }
  if (!s.logger) {
    s.logger = sdk::trace::NewLogger(context.Trace());
    sdk::trace::SetLogger(s.logger);
  }
  s.client = &GetClient(*s.logger);
  return s.client->ConfigureBackends(context);
}

void KrestPlugin::Run(sdk::plugin::PluginContext& context, const std::vector<std::string>& args) {
  auto tr = NewTranslator(context.Locale());
  if (initializeGlobalsAndConfig(context)) {
    services_->ui->Failed(tr->Tr("pluginInitializationFailed"));
    NoteFailureReported();
    return;
  }
  Services& s = *services_;
  // A plugin configuration that was not a JSON object has been set aside.
  if (std::string warning = context.PluginConfig().LoadWarning(); !warning.empty())
    s.logger->Traceln(warning);
  auto token = context.RefreshIAMToken();
  if (!token.ok()) {
    s.ui->Failed(tr->TrP("getIAMTokenFailed", token.error()));
    NoteFailureReported();
    return;
  }
  const std::string locale = context.Locale();
  auto matches = [&](const CommandMetadata& md) { return !args.empty() && args[0] == md.Name; };

  auto helper = NewHelper(*tr);
  for (auto& cmd : getCommands()) {
    CommandMetadata md = cmd->GetMetadata(locale);
    if (!matches(md)) continue;
    cmd->Setup(*s.ui, context, *s.client, *s.logger, *helper);
    HandleCommandError(*s.logger, *s.ui, *tr, md, cmd->Run(args));
  }
  auto registration_helper = NewRegistrationHelper(*tr);
  for (auto& cmd : getRegistrationCommands()) {
    CommandMetadata md = cmd->GetMetadata(locale);
    if (!matches(md)) continue;
    cmd->Setup(*s.ui, context, *s.client, *s.logger, *registration_helper);
    HandleCommandError(*s.logger, *s.ui, *tr, md, cmd->Run(args));
  }
}

}  // namespace krest
