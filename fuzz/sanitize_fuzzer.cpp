// The trace sanitiser over any text: it must not fail, and sanitising its own
// output changes nothing.
#include "fuzz/check.h"
#include "sdk/trace/sanitize.h"

using krest::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string once = sdk::trace::Sanitize(krest::fuzz::AsText(data, size));
  std::string twice = sdk::trace::Sanitize(once);
  Check(twice == once, "sanitising sanitised text changed it", once + "\n---\n" + twice);
  return 0;
}
