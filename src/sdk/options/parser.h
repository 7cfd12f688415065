// A small declarative command-line option parser. A command declares its
// flags and positional arguments, each bound to a field of its option record,
// and parses its argument list; a rejection comes back as an error whose
// message is shown to the user as the cause of the wrong usage.
//
// Two option styles:
// - POSIX: "--long", "--long=value", "-x", "-x=value", "-xvalue", grouped
//   switches "-abc"; a value may also be the next argument. A lone "--" ends
//   the flags: every later argument is positional, even when it starts with
//   "-". A lone "-" is positional.
// - Windows: "/x" (one letter: the short name), "/long" (more: the long name),
//   the value after ":" or as the next argument; the POSIX forms are read too.
// Flags are shown in messages in the style's display form: "-f, --force" and
// "--output", or "/f, /force" and "/output".
//
// There is no built-in help flag: "-h" and "--help" are unknown flags like any
// other. Parsing stops at the first rejection; positional arguments read
// before it stay in their fields, so a caller can tell which were given.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "sdk/base/result.h"
#include "sdk/platform/env.h"

namespace sdk::options {

using Style = sdk::platform::Flavour;

// A flag's names: a long name, optionally with a one-letter short name.
// Written "output" or {'f', "force"}; {'v', ""} declares a short name alone.
struct Names {
  Names(const char* long_name) : long_name(long_name) {}             // NOLINT: implicit by design
  Names(std::string long_name) : long_name(std::move(long_name)) {}  // NOLINT
  Names(char short_name, std::string long_name)
      : long_name(std::move(long_name)), short_name(short_name) {}

  std::string long_name;
  char short_name = 0;
};

enum class FlagKind { kSwitch, kText, kTextList, kInt };

// A flag as a command declares it, once: its names, kind, the message
// identifier of its description and the values it allows. The parser and the
// metadata sent to the host both read this declaration.
struct FlagDecl {
  Names names;
  FlagKind kind;
  const char* description;  // message identifier
  std::vector<std::string> allowed = {};

  bool HasValue() const { return kind != FlagKind::kSwitch; }
  // "long" or "s, long", as the host CLI lists flags.
  std::string MetadataName() const;
};

// Where a declared flag's value goes; the alternative must fit its kind.
using FlagTarget = std::variant<bool*, std::string*, std::vector<std::string>*, std::int64_t*>;

// What a successful parse leaves besides the bound fields.
struct Parsed {
  // Arguments after the declared positional ones, in their order.
  std::vector<std::string> rest;
  // The flags that appeared, by long name (short name when it has no long one).
  std::set<std::string> given;

  bool Given(std::string_view name) const { return given.count(std::string(name)) > 0; }
};

// The parser's rejections have this kind.
inline constexpr std::string_view kParseErrorKind = "OptionParseError";

// The declaration binds to fields that must outlive every Parse call; Parse
// writes only the fields whose flags or positions appear.
class Parser {
 public:
  // An on/off flag; set to true when it appears.
  Parser& Switch(Names names, bool* target);
  // A flag with a text value; when `allowed` is not empty the value must be
  // one of them (exact comparison). The last occurrence wins.
  Parser& Text(Names names, std::string* target, std::vector<std::string> allowed = {});
  // A repeatable flag; every occurrence appends its value.
  Parser& TextList(Names names, std::vector<std::string>* target,
                   std::vector<std::string> allowed = {});
  // A flag with a decimal integer value.
  Parser& Int(Names names, std::int64_t* target);
  // Binds every declared flag to its field, by long name (the short name for
  // a flag without one). A declared flag without a target, a target without a
  // declaration or a target of the wrong kind makes every Parse fail: a
  // command's flags cannot drift from what the host is told.
  Parser& Declare(const std::vector<FlagDecl>& flags,
                  const std::vector<std::pair<std::string_view, FlagTarget>>& targets);
  // Positional arguments, filled in the order of declaration. A missing
  // required one is a rejection naming it.
  Parser& Required(std::string name, std::string* target);
  Parser& Optional(std::string name, std::string* target);

  Result<Parsed> Parse(const std::vector<std::string>& args,
                       Style style = sdk::platform::HostFlavour()) const;

 private:
  enum class Kind { kSwitch, kText, kTextList, kInt };
  struct Flag {
    Names names;
    Kind kind;
    std::vector<std::string> allowed;
    bool* switch_target = nullptr;
    std::string* text_target = nullptr;
    std::vector<std::string>* list_target = nullptr;
    std::int64_t* int_target = nullptr;
  };
  struct Positional {
    std::string name;
    bool required;
    std::string* target;
  };
  friend class ParseRun;

  Parser& AddFlag(Flag flag);

  std::vector<Flag> flags_;
  std::vector<Positional> positionals_;
  std::string declaration_error_;
};

}  // namespace sdk::options
