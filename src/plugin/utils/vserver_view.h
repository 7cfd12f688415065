// The two ways one instance is shown: the flattened JSON record VServerPrint
// and the rows of the two-column detail table. Both are fixed English in JSON
// and translated labels in the table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "plugin/i18n/translator.h"
#include "plugin/models/instance.h"
#include "plugin/models/vserver_details.h"
#include "plugin/models/vserver_print.h"
#include "sdk/terminal/table.h"

namespace krest {

// The JSON view of one instance from its resource-controller record, its
// backend details and its tags.
models::VServerPrint GetVServerPrint(const models::Instance& cloudDetails,
                                     const models::VServerDetails& vsDetails,
                                     const std::vector<std::string>& tags);

// The JSON view of an instance whose backend details could not be loaded.
models::VServerPrint GetDetailsUnavailablePrint(const models::Instance& cloudDetails,
                                                const std::vector<std::string>& tags);

// Appends the detail rows of one instance, then two empty rows that separate
// it from the next one.
void AppendDetailsToTable(sdk::terminal::Table& table, const models::Instance& cloudDetails,
                          const models::VServerDetails& vsDetails,
                          const std::vector<std::string>& tags, const Translator& tr);

// "-" for 0 or less; otherwise the whole seconds in the local time zone as
// "YYYY-MM-DD hh:mm:ss +zzzz ZONE", cut to its first `length` characters.
// Nothing for a time no server can have, whose year has more than four digits.
std::optional<std::string> FormatTimeStamp(std::int64_t millis, int length);
// FormatTimeStamp, with "not available" for such a time.
std::string createTimeStampFromMillis(std::int64_t millis, int length);

}  // namespace krest
