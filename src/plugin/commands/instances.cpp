#include "plugin/commands/instances.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "plugin/errors/usage_error.h"
#include "plugin/models/vserver_print.h"
#include "plugin/utils/helper.h"
#include "plugin/utils/print_json.h"
#include "plugin/utils/security/client.h"
#include "plugin/utils/vserver_view.h"
#include "sdk/options/parser.h"
#include "sdk/plugin/plugin_context.h"
#include "sdk/terminal/color.h"
#include "sdk/terminal/ui.h"
#include "sdk/trace/printer.h"

namespace krest {

namespace {

// Instances announced ahead of the one at hand, per request the client
// keeps in flight: each instance needs two requests, and the answers should
// be waiting when their instance comes up.
constexpr std::size_t kAheadPerRequest = 2;

struct GetInstancesOptions {
  std::string Cmd;
  std::string JSONOutput;
};

}  // namespace

sdk::Status GetInstances::Run(const std::vector<std::string>& args) {
  logger().Tracef(">> GetInstances: %v", args);

  GetInstancesOptions opts;
  sdk::options::Parser parser;
  parser.Required("Cmd", &opts.Cmd).Declare(row_.flags, {{"output", &opts.JSONOutput}});
  auto parsed = ParseArgs(parser, args);
  if (!parsed.ok()) return parsed.error();
  const bool json_output = parsed->Given("output");

  if (!json_output) ui().Say(tr().Tr("getInstancesInfo"));

  // A client that keeps several requests in flight gets the details and tags
  // of the instances ahead while the one at hand is handled; everything is
  // still printed and traced instance after instance, as the calls return.
  const std::size_t parallelism = session().client().Parallelism();
  const std::size_t ahead = parallelism > 1 ? kAheadPerRequest * parallelism : 0;
  auto instances = helper().GetResources(session(), ahead);
  if (!instances.ok()) return sdk::Error(tr().TrP("getInstancesFailedWith", instances.error()));
  if (instances->empty()) ui().Say(tr().Tr("noInstancesToDisplay"));
  std::size_t announced = std::min(ahead, instances->size());
  auto announce_ahead_of = [&](std::size_t at) {
    if (ahead == 0) return;
    for (; announced < std::min(instances->size(), at + ahead); ++announced)
      helper().PrefetchDetailsAndTags(session(), (*instances)[announced].Crn);
  };

  // A failed tags call costs the instance its tags, not the listing.
  auto tags_of = [this](const models::Instance& instance) {
    auto tags = helper().GetTagsForResource(session(), instance.Crn);
    if (tags.ok()) return std::move(tags.value());
    // Passed as a value so that a "%" in the error text stays as it is.
    ui().Warn("%s", sdk::terminal::WarningColor(
                        tr().TrP("getInstanceTagsFailed", tags.error().message())));
    return std::vector<std::string>();
  };

  if (json_output) {
    logger().Traceln("Print as JSON");
    JsonArrayPrinter entries(logger());
    for (std::size_t i = 0; i < instances->size(); ++i) {
      announce_ahead_of(i);
      const models::Instance& instance = (*instances)[i];
      auto details = helper().GetVServerDetails(session(), instance.Crn);
      std::vector<std::string> tags = tags_of(instance);
      if (!details.ok()) {
        logger().Traceln("Getting virtual server details failed with: " +
                         details.error().message());
        entries.Add(models::ToJson(GetDetailsUnavailablePrint(instance, tags)));
      } else {
        entries.Add(models::ToJson(GetVServerPrint(instance, *details, tags)));
      }
    }
    if (auto error = entries.Print(ui(), logger(), tr())) return error;
  } else {
    auto table = ui().Table({"", ""});
    for (std::size_t i = 0; i < instances->size(); ++i) {
      announce_ahead_of(i);
      const models::Instance& instance = (*instances)[i];
      // Details that failed stay empty, which the table shows as "not available".
      auto details = helper().GetVServerDetails(session(), instance.Crn);
      std::vector<std::string> tags = tags_of(instance);
      AppendDetailsToTable(*table, instance, details.value_or(models::VServerDetails{}), tags,
                           tr());
    }
    table->Print();
  }

  logger().Traceln("<< GetInstances");
  return sdk::Ok();
}

}  // namespace krest
