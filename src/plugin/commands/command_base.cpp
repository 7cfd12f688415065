/*
 * Shared command steps. Parsing turns a parser rejection, or any argument left over, into a usage
 * error. Instance lookup resolves an identifier against the account's listing. The scope guard
 * writes the trace line when a command ends.
 */
#include "plugin/commands/command_base.h"

#include "plugin/errors/usage_error.h"
#include "plugin/utils/helper.h"
#include "sdk/trace/printer.h"

namespace krest {

sdk::Result<sdk::options::Parsed> CommandBase::ParseArgs(
    const sdk::options::Parser& parser, const std::vector<std::string>& args) const {
  auto parsed = parser.Parse(args);
  if (!parsed.ok()) return BuildErrorWithCause(parsed.error().message());
  if (!parsed->rest.empty()) {
    // Leftovers are refused rather than ignored, and the message names them.
    return BuildErrorWithCause(tr().TrP("unsupportedParameters", parsed->rest));
  }
  return parsed;
}

sdk::Result<NameAndCRN> CommandBase::ResolveInstance(const std::string& identifier) const {
  auto instances = helper().GetResources(session());
  // A failed listing is reported before any prompt or match is tried.
  if (!instances.ok()) return sdk::Error(tr().TrP("getInstancesFailedWith", instances.error()));
  return GetNameAndCRN(*instances, identifier, tr(), ui());
}

TraceOnExit::~TraceOnExit() { logger_.Traceln("<< " + name_); }

}  // namespace krest
