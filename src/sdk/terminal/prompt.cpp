/*
 * Asks a question on a writer, reads the answer from a reader and stores it through a typed
 * destination. Each Resolve overload packs its pointer into a Destination holding a kind, the
 * current value as text and a store callback. ResolveDestination checks that destination before
 * any I/O, then hands over to ResolveSingle, which converts a free answer by kind, or
 * ResolveChoices, which takes a number naming one choice. Both loop through Read. An empty answer
 * leaves the value unchanged unless Required, and bad input is reported through Complain and asked
 * again unless NoLoop. The error values are shared statics whose kinds callers match with Is.
 */
#include "sdk/terminal/prompt.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <optional>

#include <unistd.h>
#include <utf8proc.h>

#include "sdk/base/format.h"
#include "sdk/base/utf8.h"
#include "sdk/i18n/i18n.h"
#include "sdk/platform/console.h"
#include "sdk/terminal/color.h"
#include "sdk/terminal/safe_text.h"

namespace sdk::terminal {

// One instance per error, built on first use, so callers get the same object every time.
const Error& ErrInputEmpty() {
  static const Error e("input is empty", kErrInputEmpty);
  return e;
}
const Error& ErrInputNotNumber() {
  static const Error e("input is not a number", kErrInputNotNumber);
  return e;
}
const Error& ErrInputNotFloatNumber() {
  static const Error e("input is not a floating point number", kErrInputNotFloatNumber);
  return e;
}
const Error& ErrInputNotBool() {
  static const Error e("input must be 'y', 'n', 'yes' or 'no'", kErrInputNotBool);
  return e;
}
const Error& ErrInputOutOfRange() {
  static const Error e("input is out of range", kErrInputOutOfRange);
  return e;
}

namespace {

// A base-10 integer with an optional sign, in the 64-bit range.
std::optional<std::int64_t> ParseInt(std::string_view s) {
  // std::from_chars accepts a leading "-" but not "+", so "+" is stripped here; "+42" gives 42 and
  // "+-5" is refused.
  if (!s.empty() && s[0] == '+') {
    s.remove_prefix(1);
    if (!s.empty() && s[0] == '-') return std::nullopt;
  }
  std::int64_t v = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 10);
  // Trailing text such as "12x" is refused, and so is a value beyond the 64-bit range, such as
  // 9223372036854775808.
  if (s.empty() || ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

// A base-10 unsigned integer (no sign) in the 64-bit range.
std::optional<std::uint64_t> ParseUint(std::string_view s) {
  std::uint64_t v = 0;
  // With an unsigned type std::from_chars does not accept a sign, so "-1" and "+1" are refused.
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 10);
  if (s.empty() || ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

// A decimal or exponent-form number in double precision. Too large a
// magnitude is refused; too small a one becomes zero or a denormal.
std::optional<double> ParseFloat(std::string_view s) {
  bool negative = false;
  // The sign is removed here because std::from_chars for floating point rejects "+", and the value
  // is negated at the end.
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) return std::nullopt;
  }
  double v = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ptr != s.data() + s.size()) return std::nullopt;
  // std::from_chars leaves v unchanged on a range error, so strtod recomputes it: "1e400" becomes
  // infinity and is refused, while "1e-400" gives 0 and is accepted.
  if (ec == std::errc::result_out_of_range) {
    std::string text(s);
    errno = 0;
    v = std::strtod(text.c_str(), nullptr);
    if (std::isinf(v)) return std::nullopt;
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  return negative ? -v : v;
}

std::optional<bool> ParseYesNo(const std::string& s) {
  std::string lower = s;
  // The comparison ignores case, so "YES" and "y" both give true.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower == "y" || lower == "yes") return true;
  if (lower == "n" || lower == "no") return false;
  return std::nullopt;
}

// The default textual form of a float, by its own shortest form rather than
// that of the double it widens to (0.1f shows as 0.1).
std::string FloatText(float f) {
  // For 0.1f, std::to_chars gives "0.1", which reads back as the double 0.1; formatting the
  // widened float directly would give 0.100000001490116....
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, f);
  std::string shortest(buf, res.ptr);
  return FormatFloatShortest(std::strtod(shortest.c_str(), nullptr));
}

Error ReadError(const std::string& cause) {
  return Error(i18n::T("Could not read from input: ") + cause, kErrReadInput);
}

}  // namespace

Prompt::Prompt(std::string message, std::vector<std::string> choices, PromptOptions options,
               std::istream& reader, std::ostream& writer, int reader_fd)
    : message_(std::move(message)),
      choices_(std::move(choices)),
      options_(std::move(options)),
      reader_(reader),
      writer_(writer),
      reader_fd_(reader_fd) {}

// A null pointer only sets is_nil, and ResolveDestination turns that into an error before any I/O;
// current serves as the shown default and for the choice preset.
Status Prompt::Resolve(std::string* dest) {
  Destination d;
  d.type_name = "*std::string";
  d.is_nil = dest == nullptr;
  if (dest) {
    d.kind = Destination::Kind::kText;
    d.current = *dest;
    d.store_text = [dest](const std::string& v) { *dest = v; };
  }
  return ResolveDestination(d);
}

Status Prompt::Resolve(bool* dest) {
  Destination d;
  d.type_name = "*bool";
  d.is_nil = dest == nullptr;
  if (dest) {
    d.kind = Destination::Kind::kBool;
    // The text form is only shown for a holder; a plain bool shows [Y/n] or [y/N] instead.
    d.current = *dest ? "true" : "false";
    d.current_bool = *dest;
    d.store_bool = [dest](bool v) { *dest = v; };
  }
  return ResolveDestination(d);
}

Status Prompt::Resolve(double* dest) {
  Destination d;
  d.type_name = "*double";
  d.is_nil = dest == nullptr;
  if (dest) {
    d.kind = Destination::Kind::kFloat;
    d.current = FormatFloatShortest(*dest);
    d.store_float = [dest](double v) { *dest = v; };
  }
  return ResolveDestination(d);
}

Status Prompt::Resolve(float* dest) {
  Destination d;
  d.type_name = "*float";
  d.is_nil = dest == nullptr;
  if (dest) {
    d.kind = Destination::Kind::kFloat;
    d.current = FloatText(*dest);
    // The answer is parsed as a double and narrowed to float only when it is stored.
    d.store_float = [dest](double v) { *dest = static_cast<float>(v); };
  }
  return ResolveDestination(d);
}

Status Prompt::Resolve(std::nullptr_t) {
  Destination d;
  d.type_name = "nil";
  d.is_nil = true;
  return ResolveDestination(d);
}

Status Prompt::Resolve(Value* dest) {
  Destination d;
  d.type_name = "*sdk::Value";
  d.is_holder = true;
  d.is_nil = dest == nullptr;
  // A holder with choices gets no kind, so ResolveDestination always rejects it as unsupported, or
  // as nil when null.
  if (dest == nullptr || !choices_.empty()) return ResolveDestination(d);

  d.current = dest->ToString();
  // A fresh value of the content's type replaces the content, keeping the
  // type's name.
  std::string type = dest->TypeName();
  switch (dest->kind()) {
    case Value::Kind::kBool:
      d.kind = Destination::Kind::kBool;
      d.current_bool = dest->as_bool();
      d.store_bool = [dest, type](bool v) { *dest = Value(v).Named(type); };
      break;
    case Value::Kind::kInt:
      d.kind = Destination::Kind::kSigned;
      d.store_signed = [dest, type](std::int64_t v) { *dest = Value(v).Named(type); };
      break;
    case Value::Kind::kUint:
      d.kind = Destination::Kind::kUnsigned;
      d.store_unsigned = [dest, type](std::uint64_t v) { *dest = Value(v).Named(type); };
      break;
    case Value::Kind::kFloat:
      d.kind = Destination::Kind::kFloat;
      d.store_float = [dest, type](double v) { *dest = Value(v).Named(type); };
      break;
    case Value::Kind::kString:
      d.kind = Destination::Kind::kText;
      d.store_text = [dest, type](const std::string& v) { *dest = Value(v).Named(type); };
      break;
    // Any other content kind fails here, before anything is written or read.
    default:
      return Error(message_ + " (invalid destination: pointer to an interface of an unknown type " +
                   type + ")");
  }
  return ResolveDestination(d);
}

Status Prompt::ResolveDestination(const Destination& dest) {
  // Destination errors are the caller's mistakes: reported before anything is
  // written or read.
  if (dest.is_nil) return Error(message_ + " (invalid destination: nil)");
  if (!choices_.empty()) {
    // Choices can only be stored into a plain string destination.
    if (dest.is_holder || dest.kind != Destination::Kind::kText)
      return Error(message_ + " (unsupported destination type: " + dest.type_name + ")");
    return ResolveChoices(dest);
  }
  return ResolveSingle(dest);
}

Status Prompt::ResolveSingle(const Destination& dest) {
  std::string question = message_;
  if (!options_.HideDefault) {
    // For example, current false and not Required gives "Question [y/N]"; the capital letter marks
    // the value that an empty answer keeps.
    if (dest.kind == Destination::Kind::kBool && !dest.is_holder) {
      if (options_.Required)
        question += " [y/n]";
      else if (dest.current_bool)
        question += " [Y/n]";
      else
        question += " [y/N]";
    } else if (!options_.Required) {
      question += " (" + dest.current + ")";
    }
  }

  for (;;) {
    Result<std::string> answer = Read(question);
    if (!answer.ok()) return answer.error();
    Status outcome;
    // ReadLine has already trimmed blanks, so an answer of only spaces also counts as empty and
    // leaves the destination untouched.
    if (answer->empty()) {
      if (!options_.Required) return Ok();
      outcome = ErrInputEmpty();
    } else {
      // A validation error skips the conversion, so nothing is stored.
      if (options_.ValidateFunc) outcome = options_.ValidateFunc(*answer);
      if (!outcome) outcome = Convert(dest, *answer);
    }
    if (!outcome) return Ok();
    // With NoLoop the first error goes back to the caller and nothing more is printed.
    if (options_.NoLoop) return outcome;

    const Error& err = *outcome;
    // The four known kinds get translated hints; any other error, such as one from ValidateFunc,
    // prints its own message.
    if (err.Is(kErrInputEmpty))
      Complain(i18n::T("Please enter value."));
    else if (err.Is(kErrInputNotNumber))
      Complain(i18n::T("Please enter a valid number."));
    else if (err.Is(kErrInputNotFloatNumber))
      Complain(i18n::T("Please enter a valid floating number."));
    else if (err.Is(kErrInputNotBool))
      Complain(i18n::T("Please enter 'y', 'n', 'yes' or 'no'."));
    else
      Complain(err.message());
  }
}

Status Prompt::Convert(const Destination& dest, const std::string& answer) {
  switch (dest.kind) {
    case Destination::Kind::kText:
      dest.store_text(answer);
      return Ok();
    case Destination::Kind::kBool: {
      auto v = ParseYesNo(answer);
      if (!v) return ErrInputNotBool();
      dest.store_bool(*v);
      return Ok();
    }
    case Destination::Kind::kSigned: {
      auto v = ParseInt(answer);
      if (!v) return ErrInputNotNumber();
      dest.store_signed(*v);
      return Ok();
    }
    case Destination::Kind::kUnsigned: {
      auto v = ParseUint(answer);
      if (!v) return ErrInputNotNumber();
      dest.store_unsigned(*v);
      return Ok();
    }
    case Destination::Kind::kFloat: {
      auto v = ParseFloat(answer);
      if (!v) return ErrInputNotFloatNumber();
      dest.store_float(*v);
      return Ok();
    }
  }
  // Reached only for a kind outside the enumerators listed in the switch.
  return Ok();
}

Status Prompt::ResolveChoices(const Destination& dest) {
  std::string question = message_;
  // Choices are numbered from 1, and each is made one line through SafeText.
  for (size_t i = 0; i < choices_.size(); ++i)
    question +=
        Sprintf("\n%d. %s", static_cast<int>(i + 1), SafeText(choices_[i], TextShape::kLine));
  question += i18n::T("\nEnter a number");
  if (!options_.HideDefault && !options_.Required) {
    // The loop does not break, so the last matching choice wins; for example, {"a","b"} with
    // current "b" gives " (2)", and no match gives " ()".
    int preset = 0;
    for (size_t i = 0; i < choices_.size(); ++i)
      if (choices_[i] == dest.current) preset = static_cast<int>(i + 1);
    question += preset ? Sprintf(" (%d)", preset) : std::string(" ()");
  }

  const auto count = static_cast<std::int64_t>(choices_.size());
  for (;;) {
    Result<std::string> answer = Read(question);
    if (!answer.ok()) return answer.error();
    Status outcome;
    if (answer->empty()) {
      if (!options_.Required) return Ok();
      outcome = ErrInputEmpty();
    } else if (auto n = ParseInt(*answer); !n) {
      outcome = ErrInputNotNumber();
    } else if (*n < 1 || *n > count) {
      outcome = ErrInputOutOfRange();
    } else {
      dest.store_text(choices_[static_cast<size_t>(*n - 1)]);
      return Ok();
    }
    if (options_.NoLoop) return outcome;
    // The same hint is printed for every failure kind, including empty input.
    Complain(i18n::T("Please enter a number between 1 to {{.Count}}.", {{"Count", Value(count)}}));
  }
}

Result<std::string> Prompt::Read(const std::string& question) {
  // Flushed so the question shows before the read blocks.
  writer_ << SafeText(question, TextShape::kMessage) << PromptColor(">") << " ";
  writer_.flush();
  // Checked on every read, since the descriptor may be a console, a pipe or a file.
  const bool console = platform::IsTerminal(reader_fd_);
  if (options_.HideInput) {
    // Echo is only turned off on a console; from a pipe the hidden answer is read by ReadLine,
    // which trims it.
    Result<std::string> line = console ? ReadHiddenLine() : ReadLine();
    // The user's line end was not echoed.
    writer_ << "\n";
    writer_.flush();
    return line;
  }
  Result<std::string> line = ReadLine();
  // Echoing the answer when the input is not a console makes a transcript show it after its
  // question.
  if (!console) {
    // A transcript then shows the answer after its question.
    writer_ << (line.ok() ? SafeText(*line, TextShape::kLine) : std::string()) << "\n";
    writer_.flush();
  }
  return line;
}

// Reads one byte at a time up to "\n". End of input is an error even when a partial line was read,
// and the line is trimmed.
Result<std::string> Prompt::ReadLine() {
  std::string line;
  for (;;) {
    int c = reader_.get();
    if (c == std::char_traits<char>::eof())
      return ReadError(reader_.bad() ? "input/output error" : "EOF");
    if (c == '\n') break;
    line += static_cast<char>(c);
  }
  return sdk::TrimSpace(line);
}

Result<std::string> Prompt::ReadHiddenLine() {
  // The guard is held until this function returns, which covers the whole read.
  auto guard = platform::EchoOffGuard::Create(reader_fd_);
  if (!guard.ok()) return ReadError(guard.error().message());
  // Exactly as typed: no trimming, only carriage returns dropped.
  std::string line;
  for (;;) {
    int c = reader_.get();
    if (c == std::char_traits<char>::eof()) {
      // A partial last line without "\n" is accepted here, unlike in ReadLine; only end of input
      // with nothing read, or a stream error, fails.
      if (!line.empty() && !reader_.bad()) break;
      return ReadError(reader_.bad() ? "input/output error" : "EOF");
    }
    if (c == '\n') break;
    if (c != '\r') line += static_cast<char>(c);
  }
  return line;
}

void Prompt::Complain(const std::string& text) {
  // Complaints go to the same writer as the question, one line each, in the failure colour.
  writer_ << FailureColor(SafeText(text, TextShape::kMessage)) << "\n";
  writer_.flush();
}

std::unique_ptr<Prompt> NewPrompt(std::string message, PromptOptions options) {
  // The prompt reads from std::cin, with STDIN_FILENO for the console test, and writes through
  // Output(); with no choices, it always goes through ResolveSingle.
  return std::make_unique<Prompt>(std::move(message), std::vector<std::string>{},
                                  std::move(options), std::cin, Output(), STDIN_FILENO);
}

std::unique_ptr<Prompt> NewChoicesPrompt(std::string message, std::vector<std::string> choices,
                                         PromptOptions options) {
  return std::make_unique<Prompt>(std::move(message), std::move(choices), std::move(options),
                                  std::cin, Output(), STDIN_FILENO);
}

}  // namespace sdk::terminal
