// The CRN parser: any text either parses or is refused with an error, and a
// parsed CRN writes as a text that parses back to it (also through JSON).
#include "fuzz/check.h"
#include "sdk/crn/crn.h"

using krest::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text = krest::fuzz::AsText(data, size);
  auto parsed = sdk::crn::Parse(text);
  if (!parsed.ok()) {
    Check(!parsed.error().message().empty(), "a refusal without a message");
    return 0;
  }
  if (text.empty()) return 0;  // the empty CRN, "no CRN"
  std::string written = parsed->ToString();
  auto again = sdk::crn::Parse(written);
  Check(again.ok() && again.value() == parsed.value(), "a written CRN parses differently", written);

  sdk::crn::CRN from_json;
  Check(!sdk::crn::FromJson(sdk::crn::ToJson(parsed.value()), from_json) &&
            from_json == parsed.value(),
        "a CRN does not survive JSON", written);
  return 0;
}
