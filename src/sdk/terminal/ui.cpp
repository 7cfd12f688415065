/*
 * Implements the terminal UI over the three streams given at construction. Message methods build
 * their text and send it through WriteLine, which filters it with SafeText and flushes. Each
 * question builds a Prompt on the input and output streams, resolves it into a local variable, and
 * returns either that variable or the prompt's error. Tables and Writer share the output stream;
 * only Error and Failed use the error stream.
 */
#include "sdk/terminal/ui.h"

#include <iostream>

#include <unistd.h>

#include "sdk/base/format.h"
#include "sdk/i18n/i18n.h"
#include "sdk/terminal/color.h"
#include "sdk/terminal/safe_text.h"

namespace sdk::terminal {

namespace {

// Without values the format is the message itself, so "%" needs no escaping.
std::string Message(std::string_view format, const std::vector<Value>& values) {
  if (values.empty()) return std::string(format);
  return FormatValues(format, values);
}

// Every message line goes out here; what outside text it holds cannot
// reach the terminal as control characters.
void WriteLine(std::ostream& stream, std::string_view text) {
  stream << SafeText(text, TextShape::kMessage) << "\n";
  // Flushing after each line makes it appear before anything written later to either stream.
  stream.flush();
}

}  // namespace

TerminalUI::TerminalUI(std::istream& in, std::ostream& out, std::ostream& err, int in_fd)
    : in_(in), out_(out), err_(err), in_fd_(in_fd) {}

void TerminalUI::Say(std::string_view format, const std::vector<Value>& values) {
  WriteLine(out_, Message(format, values));
}

void TerminalUI::Error(std::string_view format, const std::vector<Value>& values) {
  WriteLine(err_, Message(format, values));
}

void TerminalUI::Warn(std::string_view format, const std::vector<Value>& values) {
  // Unlike Say, a warning is always formatted.
  WriteLine(out_, WarningColor(FormatValues(format, values)));
}

void TerminalUI::Ok() { WriteLine(out_, SuccessColor(i18n::T("OK"))); }

void TerminalUI::Failed(std::string_view format, const std::vector<Value>& values) {
  // The heading goes through WriteLine too, so the translated text is filtered like any message.
  WriteLine(err_, FailureColor(i18n::T("FAILED")));
  Error(format, values);
  err_ << "\n";
  err_.flush();
}

std::ostream& TerminalUI::Writer() { return out_; }

std::unique_ptr<terminal::Table> TerminalUI::Table(const std::vector<std::string>& headers) {
  return NewTable(out_, headers);
}

std::unique_ptr<terminal::Prompt> TerminalUI::Prompt(std::string_view message,
                                                     const PromptOptions& options) {
  // Prompts write their question to the output stream, never the error stream. The input
  // descriptor decides whether the input counts as a console.
  return std::make_unique<terminal::Prompt>(std::string(message), std::vector<std::string>{},
                                            options, in_, out_, in_fd_);
}

std::unique_ptr<terminal::Prompt> TerminalUI::ChoicesPrompt(std::string_view message,
                                                            const std::vector<std::string>& choices,
                                                            const PromptOptions& options) {
  return std::make_unique<terminal::Prompt>(std::string(message), choices, options, in_, out_,
                                            in_fd_);
}

Result<std::string> TerminalUI::Ask(std::string_view format, const std::vector<Value>& values) {
  PromptOptions options;
  options.HideDefault = true;
  options.NoLoop = true;
  std::string answer;
  // The answer starts empty, so an empty reply yields "" rather than an error. With NoLoop set, an
  // unacceptable answer comes back as the error instead of a second question.
  if (Status err = Prompt(FormatValues(format, values), options)->Resolve(&answer)) return *err;
  return answer;
}

Result<std::string> TerminalUI::AskForPassword(std::string_view format,
                                               const std::vector<Value>& values) {
  PromptOptions options;
  options.HideInput = true;
  options.HideDefault = true;
  options.NoLoop = true;
  std::string answer;
  if (Status err = Prompt(FormatValues(format, values), options)->Resolve(&answer)) return *err;
  return answer;
}

Result<bool> TerminalUI::Confirm(std::string_view format, const std::vector<Value>& values) {
  return ConfirmWithDefault(false, format, values);
}

Result<bool> TerminalUI::ConfirmWithDefault(bool default_value, std::string_view format,
                                            const std::vector<Value>& values) {
  PromptOptions options;
  options.HideDefault = true;
  options.NoLoop = true;
  // The starting value is the default, so an empty reply returns default_value. Any reply other
  // than a yes or no form is returned as an error, not asked again.
  bool answer = default_value;
  if (Status err = Prompt(FormatValues(format, values), options)->Resolve(&answer)) return *err;
  return answer;
}

Result<int> TerminalUI::SelectOne(const std::vector<std::string>& choices, std::string_view format,
                                  const std::vector<Value>& values) {
  PromptOptions options;
  // NoLoop is left off, so an unacceptable reply asks again instead of failing.
  options.HideDefault = true;
  std::string answer;
  if (Status err = ChoicesPrompt(FormatValues(format, values), choices, options)->Resolve(&answer))
    return *err;
  // The prompt stores the chosen entry's text. Searching by text gives the first index when
  // entries repeat, and -1 when the reply was empty and the answer stayed "".
  for (size_t i = 0; i < choices.size(); ++i)
    if (choices[i] == answer) return static_cast<int>(i);
  return -1;
}

std::unique_ptr<UI> NewStdUI() {
  return std::make_unique<TerminalUI>(std::cin, Output(), ErrOutput(), STDIN_FILENO);
}

}  // namespace sdk::terminal
