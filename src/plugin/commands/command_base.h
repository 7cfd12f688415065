// What every command shares: its row of the command table, and the session
// that Setup hands it for the duration of one run.
#pragma once

#include <string>
#include <vector>

#include "plugin/i18n/translator.h"
#include "plugin/metadata/command.h"
#include "plugin/metadata/metadata.h"
#include "plugin/session.h"
#include "plugin/utils/identifier.h"
#include "sdk/options/parser.h"

namespace krest {

class CommandBase : public Command {
 public:
  explicit CommandBase(const CommandRow& row) : row_(row) {}

  CommandMetadata GetMetadata(const std::string& locale) override {
    return BuildMetadata(row_, *NewTranslator(locale));
  }
  void Setup(Session& session) override { session_ = &session; }

 protected:
  Session& session() const { return *session_; }
  sdk::terminal::UI& ui() const { return session_->ui(); }
  sdk::plugin::PluginContext& context() const { return session_->context(); }
  sdk::trace::Printer& logger() const { return session_->logger(); }
  const Translator& tr() const { return session_->tr(); }
  Helper& helper() const { return session_->helper(); }

  // Parses the whole argument list; a rejection by the parser or arguments
  // left over are the usage error.
  sdk::Result<sdk::options::Parsed> ParseArgs(const sdk::options::Parser& parser,
                                              const std::vector<std::string>& args) const;

  // The instance named by `identifier` (a name or CRN; a selection prompt
  // when empty) among the account's instances.
  sdk::Result<NameAndCRN> ResolveInstance(const std::string& identifier) const;

  const CommandRow& row_;

 private:
  Session* session_ = nullptr;
};

// Writes "<< name" to the trace on every way out of a scope.
class TraceOnExit {
 public:
  TraceOnExit(sdk::trace::Printer& logger, std::string name)
      : logger_(logger), name_(std::move(name)) {}
  ~TraceOnExit();
  TraceOnExit(const TraceOnExit&) = delete;
  TraceOnExit& operator=(const TraceOnExit&) = delete;

 private:
  sdk::trace::Printer& logger_;
  std::string name_;
};

}  // namespace krest
