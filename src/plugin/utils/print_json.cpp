#include "plugin/utils/print_json.h"

#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace krest {

sdk::Value JsonToValue(const sdk::json::Json& j) {
  using Json = sdk::json::Json;
  switch (j.type()) {
    case Json::value_t::string:
      return sdk::Value(j.get<std::string>());
    case Json::value_t::boolean:
      return sdk::Value(j.get<bool>());
    case Json::value_t::number_integer:
      return sdk::Value(j.get<std::int64_t>());
    case Json::value_t::number_unsigned:
      return sdk::Value(j.get<std::uint64_t>());
    case Json::value_t::number_float:
      return sdk::Value(j.get<double>());
    case Json::value_t::array: {
      sdk::Value::List list;
      for (const Json& e : j) list.push_back(JsonToValue(e));
      return sdk::Value(std::move(list));
    }
    case Json::value_t::object: {
      sdk::Value::List fields;
      for (const Json& e : j) fields.push_back(JsonToValue(e));
      return sdk::Value::Record("object", std::move(fields));
    }
    default:
      return sdk::Value();
  }
}

namespace {

// Writes the pieces one after another; a failure of the stream is the error
// `writeJSONFailed`.
sdk::Status WriteJSON(const std::vector<std::string_view>& pieces, sdk::terminal::UI& ui,
                      sdk::trace::Printer& logger, const Translator& tr) {
  logger.Traceln("Write JSON with UI");
  std::ostream& out = ui.Writer();
  errno = 0;
  for (std::string_view piece : pieces) {
    out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
  }
  out.flush();
  if (!out) {
    const std::string cause = errno != 0 ? std::strerror(errno) : "write failed";
    // Later messages still get their chance on the stream.
    out.clear();
    logger.Tracef("Unable write JSON to UI: %v\n", cause);
    return sdk::Error(tr.TrP("writeJSONFailed", cause));
  }
  return sdk::Ok();
}

}  // namespace

sdk::Status PrintJSON(const sdk::json::Json& data, sdk::terminal::UI& ui,
                      sdk::trace::Printer& logger, const Translator& tr) {
  if (logger.Enabled()) logger.Tracef("Write %v to JSON\n", JsonToValue(data));
  // The encoder replaces invalid UTF-8 instead of failing, so every value
  // that reaches here can be written.
  const std::string encoded = sdk::json::Encode(data, 2);
  return WriteJSON({encoded}, ui, logger, tr);
}

JsonArrayPrinter::JsonArrayPrinter(const sdk::trace::Printer& logger) : traced_(logger.Enabled()) {}

void JsonArrayPrinter::Add(const sdk::json::Json& item) {
  // Inside the array every line of the item is indented one level deeper;
  // line ends occur in the encoded text only between its tokens.
  const std::string encoded = sdk::json::Encode(item, 2);
  std::string nested;
  nested.reserve(encoded.size() + encoded.size() / 8);
  for (char c : encoded) {
    nested += c;
    if (c == '\n') nested += "  ";
  }
  nested.shrink_to_fit();
  items_.push_back(std::move(nested));
  if (traced_) values_.push_back(JsonToValue(item));
}

sdk::Status JsonArrayPrinter::Print(sdk::terminal::UI& ui, sdk::trace::Printer& logger,
                                    const Translator& tr) const {
  if (logger.Enabled()) logger.Tracef("Write %v to JSON\n", sdk::Value(values_));
  if (items_.empty()) return WriteJSON({"[]"}, ui, logger, tr);
  std::vector<std::string_view> pieces = {"[\n  "};
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (i > 0) pieces.push_back(",\n  ");
    pieces.push_back(items_[i]);
  }
  pieces.push_back("\n]");
  return WriteJSON(pieces, ui, logger, tr);
}

}  // namespace krest
