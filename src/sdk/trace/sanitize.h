// Hides secrets in text that came from outside before it is written to the
// trace or shown in a failure message.
//
// A name is secret when, in lower case and with "_", "-" and "." left out, it
// ends with one of the words of kSecretNameEndings. So access_token,
// refresh_token, client_secret, api_key, apiKey, X-Api-Key, passcode,
// Set-Cookie and Authorization are secret, while token_type, expires_in,
// tokens_count and ims_token_expiry are not: a name that only begins with or
// holds such a word names something about the secret (its kind, number or
// expiry), not the secret itself.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace sdk::trace {

inline constexpr std::string_view kPrivateDataPlaceholder = "[PRIVATE DATA HIDDEN]";

inline constexpr std::array<std::string_view, 7> kSecretNameEndings = {
    "password", "passcode", "secret", "token", "apikey", "authorization", "cookie"};

// True when `name` is secret by the rule above (case is ignored).
bool IsSecretName(std::string_view name);

// Three replacements, one after the other, each of every match:
// 1. header lines: at the start of a line, a secret name, a name beginning
//    with "X-Auth", or WWW-Authenticate (any case), optional blanks and ":" --
//    the rest of the line is hidden (a "\r" before its "\n" stays), giving
//    "Name: placeholder";
// 2. parameters: a secret name followed by "=" -- everything up to the next
//    "&" is hidden, or up to the end of the text when no "&" follows;
// 3. JSON members: a double-quoted secret name, optional white space, ":",
//    optional white space and a JSON string value, read with its escapes, so
//    commas and escaped quotes inside it are hidden too (an unterminated value
//    is hidden to the end of the text) -- written "name":"placeholder".
//    Values that are not strings (null, numbers, objects) stay.
// Sanitising sanitised text changes nothing.
std::string Sanitize(std::string_view text);

}  // namespace sdk::trace
