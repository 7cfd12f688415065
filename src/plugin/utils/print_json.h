// Writes a value as indented JSON to the UI's raw output stream, with no line
// end after it, tracing what it writes.
#pragma once

#include "plugin/i18n/translator.h"
#include "sdk/base/json.h"
#include "sdk/base/result.h"
#include "sdk/base/value.h"
#include "sdk/terminal/ui.h"
#include "sdk/trace/printer.h"

namespace krest {

sdk::Status PrintJSON(const sdk::json::Json& data, sdk::terminal::UI& ui,
                      sdk::trace::Printer& logger, const Translator& tr);

// A JSON value in the default textual form of the trace: objects as records
// in braces (members in order), arrays as lists, null as <nil>.
sdk::Value JsonToValue(const sdk::json::Json& value);

}  // namespace krest
