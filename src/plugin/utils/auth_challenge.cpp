/*
 * Parses a Bearer challenge into name-to-value pairs. SplitChallenge cuts the text into elements
 * with a quote-aware scanner. ParseChallenge trims each element, splits it at its first '=', and
 * strips one pair of surrounding double quotes from the value.
 */
#include "plugin/utils/auth_challenge.h"

#include <vector>

#include "sdk/base/utf8.h"

namespace krest {

namespace {

// Splits at the commas outside double quotes. Inside quotes a backslash makes
// the next character literal and is dropped; the quotes themselves stay.
std::vector<std::string> SplitChallenge(std::string_view text) {
  // Starts with one empty element, so empty text yields a single entry with an empty name and
  // value.
  std::vector<std::string> elements(1);
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // A backslash at the very end has no next character, so it falls through and is kept as an
    // ordinary character.
    if (quoted && c == '\\' && i + 1 < text.size()) {
      elements.back() += text[++i];
    } else if (c == '"') {
      quoted = !quoted;
      elements.back() += c;
    } else if (c == ',' && !quoted) {
      elements.emplace_back();
    } else {
      elements.back() += c;
    }
  }
  return elements;
}

}  // namespace

std::map<std::string, std::string> ParseChallenge(std::string_view header) {
  std::string text(header);
  if (auto pos = text.find("Bearer "); pos != std::string::npos) text.erase(pos, 7);

  std::map<std::string, std::string> params;
  for (const std::string& raw : SplitChallenge(sdk::TrimSpace(text))) {
    std::string element = sdk::TrimSpace(raw);
    // Only the first '=' splits: realm="a=b" gives the name realm and the value a=b.
    std::size_t eq = element.find('=');
    std::string name = element.substr(0, eq);
    std::string value = eq == std::string::npos ? "" : element.substr(eq + 1);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    params[std::move(name)] = std::move(value);
  }
  return params;
}

}  // namespace krest
