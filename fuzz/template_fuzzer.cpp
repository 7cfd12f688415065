// The {{.name}} renderer over catalog-like texts: the input's first line is the
// template, each later line "name=value" one datum (a value "-" is nil, digits
// an integer). Every text renders or is refused with an error.
#include "fuzz/check.h"
#include "sdk/base/template.h"

#include <charconv>

using krest::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> lines = krest::fuzz::SplitAt(krest::fuzz::AsText(data, size), '\n');
  if (lines.empty()) return 0;
  sdk::TemplateData values;
  for (std::size_t k = 1; k < lines.size(); ++k) {
    std::string_view line = lines[k];
    std::size_t eq = line.find('=');
    std::string name(line.substr(0, eq));
    std::string_view value = eq == std::string_view::npos ? "" : line.substr(eq + 1);
    long long number = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (value == "-")
      values[name] = sdk::Value();
    else if (!value.empty() && ec == std::errc() && end == value.data() + value.size())
      values[name] = sdk::Value(number);
    else
      values[name] = sdk::Value(std::string(value));
  }
  auto rendered = sdk::RenderTemplate(lines[0], values);
  if (rendered.ok()) {
    if (lines[0].find("{{") == std::string::npos)
      Check(rendered.value() == lines[0], "a text without actions changed", rendered.value());
  } else {
    Check(!rendered.error().message().empty(), "a refusal without a message");
  }
  return 0;
}
