// Questions on the terminal. A Prompt writes its question, reads one line,
// checks and converts the answer into the caller's variable and, unless
// NoLoop is set, complains and asks again until the answer is acceptable. The
// variable's current value is the default: an empty answer leaves it as it is.
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "sdk/base/result.h"
#include "sdk/base/value.h"

namespace sdk::terminal {

struct PromptOptions {
  bool Required = false;     // an empty answer is refused; the default is not shown
  bool HideInput = false;    // read without echo on a console
  bool HideDefault = false;  // the default is not shown
  bool NoLoop = false;       // the first unacceptable answer ends the prompt with its error
  // Called with every non-empty answer of a single-value prompt before
  // conversion; an error rejects the answer.
  std::function<Status(const std::string&)> ValidateFunc;
};

// Error kinds of unacceptable answers; the errors themselves come back as they
// are when NoLoop is set.
inline constexpr const char* kErrInputEmpty = "ErrInputEmpty";
inline constexpr const char* kErrInputNotNumber = "ErrInputNotNumber";
inline constexpr const char* kErrInputNotFloatNumber = "ErrInputNotFloatNumber";
inline constexpr const char* kErrInputNotBool = "ErrInputNotBool";
inline constexpr const char* kErrInputOutOfRange = "ErrInputOutOfRange";
const Error& ErrInputEmpty();           // "input is empty"
const Error& ErrInputNotNumber();       // "input is not a number"
const Error& ErrInputNotFloatNumber();  // "input is not a floating point number"
const Error& ErrInputNotBool();         // "input must be 'y', 'n', 'yes' or 'no'"
const Error& ErrInputOutOfRange();      // "input is out of range"

// A line could not be read (the input ended or failed).
inline constexpr const char* kErrReadInput = "ErrReadInput";

template <class T>
concept PromptInteger = std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char> &&
                        !std::same_as<T, wchar_t> && !std::same_as<T, char8_t> &&
                        !std::same_as<T, char16_t> && !std::same_as<T, char32_t>;

class Prompt {
 public:
  // A single-value prompt when `choices` is empty, else a numbered list.
  // `reader` and `writer` must outlive the prompt; `reader_fd` is the
  // descriptor behind `reader`, or -1 when it is not an open file (then the
  // input never counts as a console).
  Prompt(std::string message, std::vector<std::string> choices, PromptOptions options,
         std::istream& reader, std::ostream& writer, int reader_fd = -1);

  // Destinations. A single-value prompt takes any of them, a choices prompt
  // only a text. A Value's current kind decides the conversion (bool, signed,
  // unsigned, floating-point or text) and is kept.
  Status Resolve(std::string* dest);
  Status Resolve(bool* dest);
  Status Resolve(double* dest);
  Status Resolve(float* dest);
  Status Resolve(Value* dest);
  Status Resolve(std::nullptr_t);
  template <PromptInteger I>
  Status Resolve(I* dest);

 private:
  // How a destination is seen by the prompt; built by the Resolve overloads.
  struct Destination {
    enum class Kind { kText, kBool, kSigned, kUnsigned, kFloat };
    Kind kind = Kind::kText;
    std::string type_name;  // as shown in errors, such as "*std::int32_t"
    bool is_nil = false;
    bool is_holder = false;  // a Value: its question shows the default like a text
    std::string current;     // the current value in its default textual form
    bool current_bool = false;
    // Store a converted answer; the one matching `kind` is set.
    std::function<void(const std::string&)> store_text;
    std::function<void(bool)> store_bool;
    std::function<void(std::int64_t)> store_signed;
    std::function<void(std::uint64_t)> store_unsigned;
    std::function<void(double)> store_float;
  };

  Status ResolveDestination(const Destination& dest);
  Status ResolveSingle(const Destination& dest);
  Status ResolveChoices(const Destination& dest);
  Status Convert(const Destination& dest, const std::string& answer);
  // Writes the question and the marker and reads one answer line.
  Result<std::string> Read(const std::string& question);
  Result<std::string> ReadLine();
  Result<std::string> ReadHiddenLine();
  void Complain(const std::string& text);

  std::string message_;
  std::vector<std::string> choices_;
  PromptOptions options_;
  std::istream& reader_;
  std::ostream& writer_;
  int reader_fd_;
};

// Prompts on the process's standard input and the colour-capable output.
std::unique_ptr<Prompt> NewPrompt(std::string message, PromptOptions options = {});
std::unique_ptr<Prompt> NewChoicesPrompt(std::string message, std::vector<std::string> choices,
                                         PromptOptions options = {});

// ---------------------------------------------------------------------------

template <PromptInteger I>
Status Prompt::Resolve(I* dest) {
  Destination d;
  d.type_name = std::string("*std::") + (std::is_signed_v<I> ? "int" : "uint") +
                std::to_string(sizeof(I) * 8) + "_t";
  if (dest == nullptr) {
    d.is_nil = true;
    return ResolveDestination(d);
  }
  if constexpr (std::is_signed_v<I>) {
    d.kind = Destination::Kind::kSigned;
    d.current = std::to_string(static_cast<std::int64_t>(*dest));
    // Stored into the destination's width as the bits fall.
    d.store_signed = [dest](std::int64_t v) { *dest = static_cast<I>(v); };
  } else {
    d.kind = Destination::Kind::kUnsigned;
    d.current = std::to_string(static_cast<std::uint64_t>(*dest));
    d.store_unsigned = [dest](std::uint64_t v) { *dest = static_cast<I>(v); };
  }
  return ResolveDestination(d);
}

}  // namespace sdk::terminal
