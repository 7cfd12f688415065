/*
 * Looks a response header up by its canonical name; a missing header gives an empty string.
 */
#include "sdk/rest/http.h"

namespace sdk::rest {

std::string Response::Header(std::string_view name) const {
  auto it = headers.find(CanonicalHeaderKey(name));
  return it == headers.end() ? "" : it->second;
}

}  // namespace sdk::rest
