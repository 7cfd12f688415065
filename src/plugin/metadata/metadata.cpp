/*
 * Turns one command table row into host metadata: name, alias and usage line are copied as they
 * stand, while the description, the optional usage message and each flag description pass through
 * the translator.
 */
#include "plugin/metadata/metadata.h"

namespace krest {

CommandMetadata BuildMetadata(const CommandRow& row, const Translator& tr) {
  CommandMetadata md;
  md.Namespace = kNamespace;
  md.Name = row.name;
  md.Alias = row.alias;
  md.Description = tr.Tr(row.description);
  md.Usage = row.usage_line;
  if (row.usage_message) md.Usage += tr.Tr(row.usage_message);
  for (const auto& f : row.flags) {
    md.Flags.push_back({f.MetadataName(), tr.Tr(f.description), f.HasValue()});
  }
  return md;
}

}  // namespace krest
