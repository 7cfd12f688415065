// The service records decoded from answer bodies, as the REST client's JSON
// holder decodes them: the first JSON value of the body into the record. The
// first byte picks the record. A record that decodes is written as JSON (the
// --output json view and the request bodies use that writer), and what was
// written must decode again to the same record.
#include <iterator>

#include <nlohmann/json.hpp>

#include "fuzz/check.h"
#include "plugin/models/catalog.h"
#include "plugin/models/err_response.h"
#include "plugin/models/instance.h"
#include "plugin/models/resource_groups.h"
#include "plugin/models/tags.h"
#include "plugin/models/vserver_details.h"
#include "plugin/models/vserver_print.h"
#include "sdk/base/json.h"

namespace {

using krest::fuzz::Check;
using sdk::json::Json;

// The record as its JSON text reads back: invalid UTF-8 becomes U+FFFD once
// written, so records are compared in this form.
template <class T>
Json Written(const T& record) {
  auto parsed = sdk::json::Parse(sdk::json::Encode(ToJson(record)));
  Check(parsed.ok(), "a written record is not JSON");
  return parsed.value();
}

template <class T>
void DecodeAs(std::string_view body) {
  if (body.find_first_not_of(" \t\r\n") == std::string_view::npos) return;
  auto parsed = sdk::json::ParseFirst(body);
  if (!parsed.ok()) return;
  T record{};
  if (FromJson(parsed.value(), record)) return;

  Json written = Written(record);
  T again{};
  auto error = FromJson(written, again);
  Check(!error, "a written record does not decode", error ? error->message() : "");
  Check(Written(again) == written, "a written record decodes differently", written.dump());
}

}  // namespace

// The first byte chooses the record; the seeds depend on this order.
constexpr void (*kDecoders[])(std::string_view) = {
    DecodeAs<krest::models::Instances>,      DecodeAs<krest::models::Instance>,
    DecodeAs<krest::models::VServerDetails>, DecodeAs<krest::models::TagsResponse>,
    DecodeAs<krest::models::ErrorsResponse>, DecodeAs<krest::models::ResourceGroupsResponse>,
    DecodeAs<krest::models::KrestCatalog>,   DecodeAs<krest::models::ErrResponse>,
    DecodeAs<krest::models::VServerPrint>,
};

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  kDecoders[data[0] % std::size(kDecoders)](krest::fuzz::AsText(data + 1, size - 1));
  return 0;
}
