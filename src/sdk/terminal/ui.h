// The terminal as commands see it. Plain messages, warnings, "OK" and
// questions go to the output stream; failure reports to the error stream.
//
// Formats follow printf conventions (sdk::FormatValues). Say, Error and
// Failed given no values write the format literally, so a message holding
// "100%" is safe; Warn and the questions always format. Whatever a message
// line holds is written through SafeText, so outside text in it cannot act
// on the terminal; Writer() is the raw stream (JSON escapes controls itself).
#pragma once

#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/base/result.h"
#include "sdk/base/value.h"
#include "sdk/terminal/prompt.h"
#include "sdk/terminal/table.h"

namespace sdk::terminal {

class UI {
 public:
  virtual ~UI() = default;

  // Text answer, read with NoLoop; the default (empty) is not shown.
  virtual Result<std::string> Ask(std::string_view format, const std::vector<Value>& values) = 0;
  // The same without echo on a console.
  virtual Result<std::string> AskForPassword(std::string_view format,
                                             const std::vector<Value>& values) = 0;
  virtual std::unique_ptr<terminal::Prompt> ChoicesPrompt(std::string_view message,
                                                          const std::vector<std::string>& choices,
                                                          const PromptOptions& options = {}) = 0;
  // Yes/no answer starting from no, read with NoLoop.
  virtual Result<bool> Confirm(std::string_view format, const std::vector<Value>& values) = 0;
  virtual Result<bool> ConfirmWithDefault(bool default_value, std::string_view format,
                                          const std::vector<Value>& values) = 0;
  // "FAILED", the message and an empty line on the error stream.
  virtual void Failed(std::string_view format, const std::vector<Value>& values) = 0;
  // "OK" in the success colour.
  virtual void Ok() = 0;
  virtual std::unique_ptr<terminal::Prompt> Prompt(std::string_view message,
                                                   const PromptOptions& options = {}) = 0;
  virtual void Say(std::string_view format, const std::vector<Value>& values) = 0;
  // The index of the chosen entry, or -1 when the answer was empty.
  virtual Result<int> SelectOne(const std::vector<std::string>& choices, std::string_view format,
                                const std::vector<Value>& values) = 0;
  virtual std::unique_ptr<terminal::Table> Table(const std::vector<std::string>& headers) = 0;
  // The formatted text in the warning colour.
  virtual void Warn(std::string_view format, const std::vector<Value>& values) = 0;
  // The raw output stream; nothing is added to what is written there.
  virtual std::ostream& Writer() = 0;

  // Variadic forms: ui.Say("Deleting %s", name), ui.Say("literal 100%").
  // A class implementing UI hides them; it brings them back with
  // `using UI::Say;` and so on, as TerminalUI does.
  template <class... Args>
  Result<std::string> Ask(std::string_view format, const Args&... args) {
    return Ask(format, std::vector<Value>{Value(args)...});
  }
  template <class... Args>
  Result<std::string> AskForPassword(std::string_view format, const Args&... args) {
    return AskForPassword(format, std::vector<Value>{Value(args)...});
  }
  template <class... Args>
  Result<bool> Confirm(std::string_view format, const Args&... args) {
    return Confirm(format, std::vector<Value>{Value(args)...});
  }
  template <class... Args>
  Result<bool> ConfirmWithDefault(bool default_value, std::string_view format,
                                  const Args&... args) {
    return ConfirmWithDefault(default_value, format, std::vector<Value>{Value(args)...});
  }
  template <class... Args>
  void Failed(std::string_view format, const Args&... args) {
    Failed(format, std::vector<Value>{Value(args)...});
  }
  template <class... Args>
  void Say(std::string_view format, const Args&... args) {
    Say(format, std::vector<Value>{Value(args)...});
  }
  template <class... Args>
  Result<int> SelectOne(const std::vector<std::string>& choices, std::string_view format,
                        const Args&... args) {
    return SelectOne(choices, format, std::vector<Value>{Value(args)...});
  }
  template <class... Args>
  void Warn(std::string_view format, const Args&... args) {
    Warn(format, std::vector<Value>{Value(args)...});
  }
};

// The standard UI on three streams, which must outlive it. `in_fd` is the
// descriptor behind `in` (-1 when there is none); only then can the input
// count as a console, for hidden input and for not echoing answers.
class TerminalUI : public UI {
 public:
  TerminalUI(std::istream& in, std::ostream& out, std::ostream& err, int in_fd = -1);

  using UI::Ask;
  using UI::AskForPassword;
  using UI::Confirm;
  using UI::ConfirmWithDefault;
  using UI::Failed;
  using UI::Say;
  using UI::SelectOne;
  using UI::Warn;

  Result<std::string> Ask(std::string_view format, const std::vector<Value>& values) override;
  Result<std::string> AskForPassword(std::string_view format,
                                     const std::vector<Value>& values) override;
  std::unique_ptr<terminal::Prompt> ChoicesPrompt(std::string_view message,
                                                  const std::vector<std::string>& choices,
                                                  const PromptOptions& options = {}) override;
  Result<bool> Confirm(std::string_view format, const std::vector<Value>& values) override;
  Result<bool> ConfirmWithDefault(bool default_value, std::string_view format,
                                  const std::vector<Value>& values) override;
  void Failed(std::string_view format, const std::vector<Value>& values) override;
  void Ok() override;
  std::unique_ptr<terminal::Prompt> Prompt(std::string_view message,
                                           const PromptOptions& options = {}) override;
  void Say(std::string_view format, const std::vector<Value>& values) override;
  Result<int> SelectOne(const std::vector<std::string>& choices, std::string_view format,
                        const std::vector<Value>& values) override;
  std::unique_ptr<terminal::Table> Table(const std::vector<std::string>& headers) override;
  void Warn(std::string_view format, const std::vector<Value>& values) override;
  std::ostream& Writer() override;

  // The error-stream twin of Say.
  void Error(std::string_view format, const std::vector<Value>& values);
  template <class... Args>
  void Error(std::string_view format, const Args&... args) {
    Error(format, std::vector<Value>{Value(args)...});
  }

 private:
  std::istream& in_;
  std::ostream& out_;
  std::ostream& err_;
  int in_fd_;
};

// The UI on the standard input and the colour-capable standard output and error.
std::unique_ptr<UI> NewStdUI();

}  // namespace sdk::terminal
