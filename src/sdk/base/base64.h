// Standard Base64 (RFC 4648 alphabet, "=" padding). Encoding is OpenSSL's; the
// check is a small scanner of our own because its error must name the first
// offending byte in a fixed English form that users already know from other
// tools, "illegal base64 data at input byte N".
#pragma once

#include <string>
#include <string_view>

#include "sdk/base/result.h"

namespace sdk {

std::string EncodeBase64(std::string_view bytes);

// Whether `text` decodes as standard Base64 with padding. Carriage returns and
// line feeds are skipped wherever they stand but still count towards offsets.
Status CheckBase64(std::string_view text);

}  // namespace sdk
