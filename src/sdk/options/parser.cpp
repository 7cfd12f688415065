/*
 * Parses command-line arguments against flags and positionals declared on a Parser. A declaration
 * comes from Switch, Text, TextList or Int, or from Declare with a table of FlagDecl and
 * name-to-pointer bindings. Required and Optional declare positionals. Each declaration stores a
 * pointer to a caller's field. Parse first reports any mismatch that Declare found, then runs a
 * ParseRun that walks the arguments once. The run writes each value straight through its pointer
 * and collects the flags given and any extra positionals in Parsed. Fields are written as they are
 * met, so a parse that fails part way can leave earlier fields already set.
 */
#include "sdk/options/parser.h"

#include <charconv>
#include <optional>
#include <utility>

namespace sdk::options {

namespace {

bool StartsWith(std::string_view s, std::string_view prefix) {
  // `substr` clamps to the string's length, so a `s` shorter than `prefix` simply compares
  // unequal.
  return s.substr(0, prefix.size()) == prefix;
}

// "a", "a or b", "a, b or c".
std::string JoinAlternatives(const std::vector<std::string>& items) {
  std::string out;
  for (size_t k = 0; k < items.size(); ++k) {
    // With items {"a","b","c"}, k=1 adds ", " and k=2 adds " or ", which gives "a, b or c".
    if (k > 0) out += (k + 1 == items.size()) ? " or " : ", ";
    out += items[k];
  }
  return out;
}

// The length of the UTF-8 sequence that starts with `lead`, so an unknown
// short flag is named by a whole character rather than a stray byte.
size_t Utf8Length(unsigned char lead) {
  // Only the lead byte is inspected. A continuation byte (0x80–0xBF) counts as length 1, and
  // `substr` later clamps a length that runs past the end.
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

Error Rejection(std::string message) {
  return Error(std::move(message), std::string(kParseErrorKind));
}

Error UnknownFlag(std::string_view name) {
  return Rejection("unknown flag `" + std::string(name) + "'");
}

}  // namespace

// One pass over an argument list against a declaration.
class ParseRun {
 public:
  ParseRun(const Parser& parser, Style style) : parser_(parser), style_(style) {}

  // The order of the tests matters. A bare "--" ends flag parsing, "--x" is a long flag, and "-x"
  // is a short group, while a lone "-" stays positional. "/x" is a flag only in Windows style.
  // After "--", every argument is positional, even "-x". The run stops at the first error.
  Result<Parsed> Run(const std::vector<std::string>& args) {
    bool flags_ended = false;
    for (size_t i = 0; i < args.size(); ++i) {
      const std::string& arg = args[i];
      Status status;
      if (flags_ended) {
        AddPositional(arg);
      } else if (arg == "--") {
        flags_ended = true;
      } else if (StartsWith(arg, "--")) {
        status = Long(std::string_view(arg).substr(2), '=', args, i);
      } else if (arg.size() > 1 && arg[0] == '-') {
        status = ShortGroup(std::string_view(arg).substr(1), args, i);
      } else if (style_ == Style::kWindows && arg.size() > 1 && arg[0] == '/') {
        status = Slash(std::string_view(arg).substr(1), args, i);
      } else {
        AddPositional(arg);
      }
      if (status) return *status;
    }
    // Required positionals are checked only after every argument has been seen.
    if (Status missing = CheckRequired()) return *missing;
    return std::move(parsed_);
  }

 private:
  using Flag = Parser::Flag;

  const Flag* FindLong(std::string_view name) const {
    // An empty name, as in "--=v", never matches and is reported as an unknown flag with an empty
    // name.
    if (name.empty()) return nullptr;
    for (const Flag& f : parser_.flags_)
      if (f.names.long_name == name) return &f;
    return nullptr;
  }

  const Flag* FindShort(std::string_view letter) const {
    // A multi-byte character never matches, because a short name is a single char.
    if (letter.size() != 1) return nullptr;
    for (const Flag& f : parser_.flags_)
      if (f.names.short_name != 0 && f.names.short_name == letter[0]) return &f;
    return nullptr;
  }

  // A flag with 'v' and "verbose" is shown as "-v, --verbose", or as "/v, /verbose" in Windows
  // style.
  std::string Display(const Flag& f) const {
    bool windows = style_ == Style::kWindows;
    std::string short_form, long_form;
    if (f.names.short_name != 0)
      short_form = (windows ? "/" : "-") + std::string(1, f.names.short_name);
    if (!f.names.long_name.empty()) long_form = (windows ? "/" : "--") + f.names.long_name;
    if (short_form.empty()) return long_form;
    if (long_form.empty()) return short_form;
    return short_form + ", " + long_form;
  }

  // An argument that would be read as a flag cannot be a flag's value; the
  // value then counts as missing rather than silently swallowing the flag.
  bool LooksLikeFlag(std::string_view s) const {
    // A lone "-", a bare "--" and "---x" are not taken as flags. A separate argument such as "-5"
    // is, so a negative number has to be given inline, as in "--n=-5".
    if (s.size() >= 2 && s[0] == '-' && s[1] != '-') return true;
    if (s.size() >= 3 && s[0] == '-' && s[1] == '-' && s[2] != '-') return true;
    return style_ == Style::kWindows && s.size() >= 2 && s[0] == '/';
  }

  // "--name" or "--name=value" (body without the dashes).
  Status Long(std::string_view body, char separator, const std::vector<std::string>& args,
              size_t& i) {
    // The split is at the first "=", so "--k=a=b" gives the value "a=b". With no "=", `sep` is
    // npos and the whole body is the name.
    size_t sep = body.find(separator);
    std::string_view name = body.substr(0, sep);
    const Flag* flag = FindLong(name);
    if (!flag) return UnknownFlag(name);
    std::optional<std::string> inline_value;
    if (sep != std::string_view::npos) inline_value = std::string(body.substr(sep + 1));
    return Apply(*flag, inline_value, args, i);
  }

  // "-abc": switches may be grouped; a letter that takes a value takes the
  // rest of the group ("-ivalue", "-i=value") or else the next argument.
  Status ShortGroup(std::string_view body, const std::vector<std::string>& args, size_t& i) {
    size_t k = 0;
    while (k < body.size()) {
      // Example: "-vx" with two switches applies both. "-iabc" gives a value flag i the text
      // "abc". "-vi" applies v and then makes i take the next argument.
      std::string_view letter = body.substr(k, Utf8Length(static_cast<unsigned char>(body[k])));
      const Flag* flag = FindShort(letter);
      if (!flag) return UnknownFlag(letter);
      std::string_view rest = body.substr(k + letter.size());
      if (flag->kind == Parser::Kind::kSwitch) {
        // "-v=x" passes "x" to a switch, and Apply rejects it because switches take no value.
        if (StartsWith(rest, "=")) return Apply(*flag, std::string(rest.substr(1)), args, i);
        // Switches earlier in the group have already been set when a later letter fails.
        if (Status s = Apply(*flag, std::nullopt, args, i)) return s;
        k += letter.size();
        continue;
      }
      if (rest.empty()) return Apply(*flag, std::nullopt, args, i);
      if (StartsWith(rest, "=")) rest.remove_prefix(1);
      return Apply(*flag, std::string(rest), args, i);
    }
    return Ok();
  }

  // "/x", "/long", with ":value" (body without the slash).
  Status Slash(std::string_view body, const std::vector<std::string>& args, size_t& i) {
    size_t sep = body.find(':');
    std::string_view name = body.substr(0, sep);
    // A one-character name is looked up as a short flag and anything longer as a long flag.
    const Flag* flag = name.size() == 1 ? FindShort(name) : FindLong(name);
    if (!flag) return UnknownFlag(name);
    std::optional<std::string> inline_value;
    if (sep != std::string_view::npos) inline_value = std::string(body.substr(sep + 1));
    return Apply(*flag, inline_value, args, i);
  }

  Status Apply(const Flag& flag, std::optional<std::string> inline_value,
               const std::vector<std::string>& args, size_t& i) {
    // The flag is recorded by its long name, or by its short letter when it has no long name, the
    // same key that Declare binds by.
    parsed_.given.insert(flag.names.long_name.empty() ? std::string(1, flag.names.short_name)
                                                      : flag.names.long_name);
    if (flag.kind == Parser::Kind::kSwitch) {
      // Switches never take a value, so "--verbose=false" is rejected rather than read as false.
      if (inline_value)
        return Rejection("bool flag `" + Display(flag) + "' cannot have an argument");
      *flag.switch_target = true;
      return Ok();
    }
    std::string value;
    if (inline_value) {
      value = std::move(*inline_value);
    } else if (i + 1 >= args.size()) {
      return Rejection("expected argument for flag `" + Display(flag) + "'");
    } else if (LooksLikeFlag(args[i + 1])) {
      return Rejection("expected argument for flag `" + Display(flag) + "', but got option `" +
                       args[i + 1] + "'");
    } else {
      // Taking the next argument advances `i`, so Run does not read it again as a positional.
      value = args[++i];
    }
    return Store(flag, std::move(value));
  }

  Status Store(const Flag& flag, std::string value) {
    // An empty `allowed` list accepts any value. The check runs before the kind-specific storing,
    // so it applies to integers as text as well.
    if (!flag.allowed.empty()) {
      bool ok = false;
      for (const auto& a : flag.allowed) ok = ok || a == value;
      if (!ok)
        return Rejection("Invalid value `" + value + "' for option `" + Display(flag) +
                         "'. Allowed values are: " + JoinAlternatives(flag.allowed));
    }
    switch (flag.kind) {
      case Parser::Kind::kText:
        *flag.text_target = std::move(value);
        break;
      case Parser::Kind::kTextList:
        flag.list_target->push_back(std::move(value));
        break;
      case Parser::Kind::kInt: {
        std::int64_t n = 0;
        const char* first = value.data();
        const char* last = value.data() + value.size();
        // Example: "+42" is stored as 42. "" and "12x" are "not a whole number", the latter
        // because `end` stops before `last`. A value past the int64 range reports "out of range".
        if (first != last && *first == '+') ++first;  // from_chars takes no plus sign
        auto [end, ec] = std::from_chars(first, last, n);
        std::string complaint;
        if (ec == std::errc::result_out_of_range)
          complaint = "\"" + value + "\" is out of range";
        else if (ec != std::errc() || end != last || first == last)
          complaint = "\"" + value + "\" is not a whole number";
        if (!complaint.empty())
          return Rejection("invalid argument for flag `" + Display(flag) +
                           "' (expected int): " + complaint);
        *flag.int_target = n;
        break;
      }
      // Never reached in practice, since Apply returns before Store for switches.
      case Parser::Kind::kSwitch:
        break;
    }
    return Ok();
  }

  void AddPositional(const std::string& arg) {
    // Positionals are filled in declaration order, and anything beyond the declared ones goes to
    // `rest`.
    if (next_positional_ < parser_.positionals_.size()) {
      *parser_.positionals_[next_positional_++].target = arg;
    } else {
      parsed_.rest.push_back(arg);
    }
  }

  Status CheckRequired() const {
    std::vector<std::string> missing;
    // Only the positionals after the last one filled can be missing. With a, b and c all missing,
    // the message reads "the required arguments `a`, `b` and `c` were not provided".
    for (size_t k = next_positional_; k < parser_.positionals_.size(); ++k)
      if (parser_.positionals_[k].required)
        missing.push_back("`" + parser_.positionals_[k].name + "`");
    if (missing.empty()) return Ok();
    if (missing.size() == 1)
      return Rejection("the required argument " + missing[0] + " was not provided");
    std::string last = missing.back();
    missing.pop_back();
    std::string head;
    for (const auto& m : missing) head += (head.empty() ? "" : ", ") + m;
    return Rejection("the required arguments " + head + " and " + last + " were not provided");
  }

  // The run keeps a reference to the parser, so it must not outlive the Parser that created it.
  const Parser& parser_;
  Style style_;
  Parsed parsed_;
  size_t next_positional_ = 0;
};

Parser& Parser::AddFlag(Flag flag) {
  flags_.push_back(std::move(flag));
  return *this;
}

Parser& Parser::Switch(Names names, bool* target) {
  // The braces follow the member order of Flag. Each kind fills its own pointer slot, and the
  // other slots are left null or empty.
  return AddFlag({std::move(names), Kind::kSwitch, {}, target});
}

Parser& Parser::Text(Names names, std::string* target, std::vector<std::string> allowed) {
  return AddFlag({std::move(names), Kind::kText, std::move(allowed), nullptr, target});
}

Parser& Parser::TextList(Names names, std::vector<std::string>* target,
                         std::vector<std::string> allowed) {
  return AddFlag({std::move(names), Kind::kTextList, std::move(allowed), nullptr, nullptr, target});
}

Parser& Parser::Int(Names names, std::int64_t* target) {
  return AddFlag({std::move(names), Kind::kInt, {}, nullptr, nullptr, nullptr, target});
}

std::string FlagDecl::MetadataName() const {
  // A flag with both names gives "v, verbose", and a flag with only one gives that name alone.
  if (names.short_name == 0) return names.long_name;
  if (names.long_name.empty()) return std::string(1, names.short_name);
  return std::string(1, names.short_name) + ", " + names.long_name;
}

Parser& Parser::Declare(const std::vector<FlagDecl>& flags,
                        const std::vector<std::pair<std::string_view, FlagTarget>>& targets) {
  // Bindings are matched by the long name, or by the short letter when the flag has no long name.
  auto key = [](const Names& n) {
    return n.long_name.empty() ? std::string(1, n.short_name) : n.long_name;
  };
  auto fail = [this](std::string why) {
    // Only the first problem is kept; it is reported later by Parse.
    if (declaration_error_.empty()) declaration_error_ = std::move(why);
  };
  // This first pass catches bindings whose name matches no declaration.
  for (const auto& [name, target] : targets) {
    bool declared = false;
    for (const FlagDecl& d : flags) declared = declared || key(d.names) == name;
    if (!declared) fail("flag `" + std::string(name) + "' is bound but not declared");
  }
  for (const FlagDecl& d : flags) {
    const FlagTarget* target = nullptr;
    for (const auto& [name, t] : targets) {
      // If a name is bound more than once, the last binding wins.
      if (name == key(d.names)) target = &t;
    }
    if (!target) {
      fail("flag `" + key(d.names) + "' is declared but not bound");
      continue;
    }
    switch (d.kind) {
      case FlagKind::kSwitch:
        if (auto* t = std::get_if<bool*>(target)) {
          Switch(d.names, *t);
          continue;
        }
        break;
      case FlagKind::kText:
        if (auto* t = std::get_if<std::string*>(target)) {
          Text(d.names, *t, d.allowed);
          continue;
        }
        break;
      case FlagKind::kTextList:
        if (auto* t = std::get_if<std::vector<std::string>*>(target)) {
          TextList(d.names, *t, d.allowed);
          continue;
        }
        break;
      case FlagKind::kInt:
        if (auto* t = std::get_if<std::int64_t*>(target)) {
          Int(d.names, *t);
          continue;
        }
        break;
    }
    // Reached through a `break` when the binding's pointer type does not match the declared kind;
    // the flag is then left unregistered.
    fail("flag `" + key(d.names) + "' is bound to a field of another kind");
  }
  return *this;
}

Parser& Parser::Required(std::string name, std::string* target) {
  positionals_.push_back({std::move(name), true, target});
  return *this;
}

Parser& Parser::Optional(std::string name, std::string* target) {
  positionals_.push_back({std::move(name), false, target});
  return *this;
}

Result<Parsed> Parser::Parse(const std::vector<std::string>& args, Style style) const {
  // A declaration error blocks every parse before any argument is read.
  if (!declaration_error_.empty()) return Error(declaration_error_, "FlagDeclarationError");
  return ParseRun(*this, style).Run(args);
}

}  // namespace sdk::options
