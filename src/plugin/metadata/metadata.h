// A command's row of the command table, and the metadata built from it.
#pragma once

#include <string>
#include <vector>

#include "plugin/i18n/translator.h"
#include "plugin/metadata/command.h"
#include "sdk/options/parser.h"

namespace krest {

// Everything the host is told about a command. The flags are the very
// declarations the command's option parser binds.
struct CommandRow {
  const char* name;
  const char* alias;
  const char* description;  // message identifier
  const char* usage_line;
  const char* usage_message;  // message identifier appended to the usage line, or nullptr
  std::vector<sdk::options::FlagDecl> flags;
};

CommandMetadata BuildMetadata(const CommandRow& row, const Translator& tr);

}  // namespace krest
