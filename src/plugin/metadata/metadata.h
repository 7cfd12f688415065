// Builds a command's metadata from its row of the command table.
#pragma once

#include <string>
#include <vector>

#include "plugin/i18n/translator.h"
#include "plugin/metadata/command.h"

namespace krest {

struct FlagRow {
  const char* name;         // "long" or "s, long"
  const char* description;  // message identifier
  bool has_value;
};

struct CommandRow {
  const char* name;
  const char* alias;
  const char* description;  // message identifier
  const char* usage_line;
  const char* usage_message;  // message identifier appended to the usage line, or nullptr
  std::vector<FlagRow> flags;
};

CommandMetadata BuildMetadata(const CommandRow& row, const Translator& tr);

}  // namespace krest
