// The registry's authentication challenge over any header text: it must not
// fail, and when the text names a realm, a service and a scope, the same three
// values written back as a well-formed challenge read back unchanged.
#include <map>
#include <string>

#include "fuzz/check.h"
#include "plugin/utils/auth_challenge.h"

using krest::fuzz::Check;

namespace {

std::string Quoted(const std::string& value) {
  std::string out = "\"";
  for (char c : value) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto params = krest::ParseChallenge(krest::fuzz::AsText(data, size));
  const char* names[] = {"realm", "service", "scope"};
  std::string written = "Bearer ";
  for (const char* name : names) {
    auto it = params.find(name);
    if (it == params.end()) return 0;
    if (written.size() > 7) written += ",";
    written += std::string(name) + "=" + Quoted(it->second);
  }
  const auto again = krest::ParseChallenge(written);
  for (const char* name : names) {
    auto it = again.find(name);
    Check(it != again.end() && it->second == params.at(name),
          "a written challenge reads back differently", written);
  }
  return 0;
}
