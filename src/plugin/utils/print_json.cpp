#include "plugin/utils/print_json.h"

#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>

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

sdk::Status PrintJSON(const sdk::json::Json& data, sdk::terminal::UI& ui,
                      sdk::trace::Printer& logger, const Translator& tr) {
  if (logger.Enabled()) logger.Tracef("Write %v to JSON\n", JsonToValue(data));
  // The encoder replaces invalid UTF-8 instead of failing, so every value
  // that reaches here can be written.
  const std::string encoded = sdk::json::Encode(data, 2);
  logger.Traceln("Write JSON with UI");
  std::ostream& out = ui.Writer();
  errno = 0;
  out.write(encoded.data(), static_cast<std::streamsize>(encoded.size()));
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

}  // namespace krest
