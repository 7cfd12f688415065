/*
 * Lists the plugin's commands and drives one run. GetMetadata translates each command table row
 * with a translator for the stored locale. Run sets up colours, the trace logger, an HTTPS client
 * and a session, then configures the backends and refreshes the IAM token. If either of those
 * fails, it prints a translated failure and returns 1. Only after both succeed does it hand the
 * first argument to the matching command and turn that command's status into the exit code.
 */
#include "plugin/krest_plugin.h"

#include "plugin/command_errors.h"
#include "plugin/commands/instance.h"
#include "plugin/commands/instance_create.h"
#include "plugin/commands/instance_delete.h"
#include "plugin/commands/instance_update.h"
#include "plugin/commands/instances.h"
#include "plugin/commands/registration_create.h"
#include "plugin/commands/registration_key_create.h"
#include "plugin/i18n/translator.h"
#include "plugin/metadata/command_table.h"
#include "plugin/session.h"
#include "plugin/utils/helper.h"
#include "plugin/utils/security/https_client.h"
#include "sdk/base/fatal.h"
#include "sdk/platform/env.h"
#include "sdk/terminal/color.h"
#include "sdk/terminal/ui.h"
#include "sdk/trace/logger.h"

namespace krest {

namespace {

// Each call makes a new default-constructed command.
template <class C>
std::unique_ptr<Command> Make() {
  return std::make_unique<C>();
}

}  // namespace

const std::vector<CommandEntry>& CommandTable() {
  static const std::vector<CommandEntry> table{
      {CreateInstanceRow, Make<CreateInstance>},
      {GetInstanceRow, Make<GetInstance>},
      {GetInstancesRow, Make<GetInstances>},
      {DeleteInstanceRow, Make<DeleteInstance>},
      {UpdateInstanceRow, Make<UpdateInstance>},
      {CreateRegistrationRow, Make<CreateRegistration>},
      {RegistrationKeyCreateRow, Make<RegistrationKeyCreate>},
  };
  return table;
}

KrestPlugin::KrestPlugin(std::string user_locale) : user_locale_(std::move(user_locale)) {}

sdk::plugin::PluginMetadata KrestPlugin::GetMetadata() {
  auto tr = NewTranslator(user_locale_);
  sdk::plugin::PluginMetadata md;
  md.Name = kNamespace;
  md.Version = {1, 4, 4};
  md.Namespaces.push_back({"", kNamespace, tr->Tr("krestNamespace"), ""});
  for (const CommandEntry& entry : CommandTable()) {
    CommandMetadata c = BuildMetadata(entry.row(), *tr);
    md.Commands.push_back({c.Namespace, c.Name, c.Description, c.Usage, c.Flags});
  }
  return md;
}

int KrestPlugin::Run(sdk::plugin::PluginContext& context, const std::vector<std::string>& args) {
  sdk::terminal::InitColorSupport(context.ColorEnabled());
  // Colours are turned off whenever the colour setup leaves them disabled.
  sdk::terminal::SetColorsOff(!sdk::terminal::ColorsEnabled());
  std::shared_ptr<sdk::trace::Printer> logger = sdk::trace::NewLogger(context.Trace());
  sdk::trace::SetLogger(logger);
  logger->Traceln("Create internal client");
  auto parallelism = MaxParallel(sdk::platform::ProcessEnv());
  // An unusable parallelism setting goes to sdk::Fatal before any client is made.
  if (!parallelism.ok()) sdk::Fatal("configuration error", parallelism.error());
  HTTPSClient client(*logger, nullptr, *parallelism);
  auto helper = NewHelper();
  Session session(context, sdk::terminal::NewStdUI(), logger, client, *helper);
  const Translator& tr = session.tr();

  if (client.ConfigureBackends(context)) {
    session.ui().Failed(tr.Tr("pluginInitializationFailed"));
    return 1;
  }
  // A plugin configuration that was not a JSON object has been set aside.
  if (std::string warning = context.PluginConfig().LoadWarning(); !warning.empty())
    logger->Traceln(warning);
  // The token is refreshed before the arguments are looked at, so even an empty argument list
  // fails without one.
  auto token = context.RefreshIAMToken();
  if (!token.ok()) {
    session.ui().Failed(tr.TrP("getIAMTokenFailed", token.error()));
    return 1;
  }

  // An empty argument list, or a first argument matching no row, ends with status 0 and no output.
  if (args.empty()) return 0;
  for (const CommandEntry& entry : CommandTable()) {
    // Only the row name is compared, never the alias.
    if (args[0] != entry.row().name) continue;
    auto command = entry.make();
    command->Setup(session);
    // Setup comes before Run; the exit code depends only on whether HandleCommandError reports the
    // status as a failure.
    const bool failed = HandleCommandError(*logger, session.ui(), tr,
                                           BuildMetadata(entry.row(), tr), command->Run(args));
    return failed ? 1 : 0;
  }
  return 0;
}

}  // namespace krest
