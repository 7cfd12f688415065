// Writes a value as indented JSON to the UI's raw output stream, with no line
// end after it, tracing what it writes.
#pragma once

#include <string>
#include <vector>

#include "plugin/i18n/translator.h"
#include "sdk/base/json.h"
#include "sdk/base/result.h"
#include "sdk/base/value.h"
#include "sdk/terminal/ui.h"
#include "sdk/trace/printer.h"

namespace krest {

sdk::Status PrintJSON(const sdk::json::Json& data, sdk::terminal::UI& ui,
                      sdk::trace::Printer& logger, const Translator& tr);

// A JSON array that Print writes exactly as PrintJSON writes the whole array,
// built item by item: each item is encoded when it is added, so that a long
// listing never holds the trees of all its items at once.
class JsonArrayPrinter {
 public:
  // `logger` decides whether the items are kept for the trace as well.
  explicit JsonArrayPrinter(const sdk::trace::Printer& logger);
  void Add(const sdk::json::Json& item);
  sdk::Status Print(sdk::terminal::UI& ui, sdk::trace::Printer& logger, const Translator& tr) const;

 private:
  std::vector<std::string> items_;  // encoded at the array's depth
  bool traced_;
  sdk::Value::List values_;  // the items for the trace, when traced_
};

// A JSON value in the default textual form of the trace: objects as records
// in braces (members in order), arrays as lists, null as <nil>.
sdk::Value JsonToValue(const sdk::json::Json& value);

}  // namespace krest
