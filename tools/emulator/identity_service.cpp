/*
 * Answers the token exchange against PlatformState. HandleIdentityToken checks the client
 * credentials, the content type, the grant and response type and the refresh token, in that order,
 * and the first failure decides which error body IdentityError builds. A valid refresh token is
 * removed from the state's valid set before new access and refresh tokens are issued, so replaying
 * it gets the expired error.
 */
#include "tools/emulator/identity_service.h"

#include <cctype>
#include <string>

namespace emulator {

namespace {

Answer IdentityError(int status, const std::string& code, const std::string& message,
                     const std::string& details) {
  // Each error carries a fresh request ID and the current time, so two identical failing requests
  // never get byte-identical bodies.
  Json body = {{"errorCode", code},
               {"errorMessage", message},
               {"errorDetails", details},
               {"context",
                {{"requestId", NewUuid()},
                 {"requestType", "incoming.Identity_Token"},
                 {"startTime", Rfc3339(NowSeconds())}}}};
  return JsonAnswer(status, body);
}

// Compares only the first prefix.size() characters, ignoring case, so
// "Application/X-WWW-Form-Urlencoded; charset=utf-8" still matches.
bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) !=
        std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  }
  return true;
}

// Tokens this service hands out are Base64url texts; anything with other
// characters (or nothing at all) cannot be one of them.
bool WellFormedToken(const std::string& token) {
  if (token.empty()) return false;
  for (char c : token) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '_' || c == '.' || c == '~' || c == '+' || c == '/' || c == '=';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

Answer HandleIdentityToken(PlatformState& state, const Call& call) {
  // The header must equal this text exactly: a different scheme spelling, extra blanks or other
  // credentials all fall through to 401.
  std::string expected = "Basic " + Base64(state.client_id + ":" + state.client_secret);
  if (call.Header("Authorization") != expected) {
    return IdentityError(401, "ZPNIM0401E", "Client authentication failed",
                         "The client credentials in the Authorization header are missing or "
                         "not valid.");
  }
  // A prefix test rather than equality, so a charset or other parameter after the media type is
  // accepted.
  if (!StartsWithNoCase(call.Header("Content-Type"), "application/x-www-form-urlencoded")) {
    return IdentityError(400, "ZPNIM0102E", "Unsupported content type",
                         "The token request must be sent as "
                         "application/x-www-form-urlencoded.");
  }
  auto form = ParseUrlEncoded(call.body);
  // Returns the value stored under the name, or an empty string when the form lacks it, so a
  // missing member fails the comparisons below like a wrong one.
  auto first = [&form](const char* name) {
    auto it = form.find(name);
    return it == form.end() ? std::string() : it->second;
  };
  if (first("grant_type") != "refresh_token") {
    return IdentityError(400, "ZPNIM0103E", "Unsupported grant type",
                         "Only the grant type refresh_token is supported.");
  }
  if (first("response_type") != "cloud_iam") {
    return IdentityError(400, "ZPNIM0104E", "Unsupported response type",
                         "The response type must be cloud_iam.");
  }
  std::string refresh = first("refresh_token");
  // A malformed or empty token gets ZPNIM0407E here, before the state is consulted, so only
  // well-formed but unknown or used tokens reach the expired error below.
  if (!WellFormedToken(refresh)) {
    return IdentityError(400, "ZPNIM0407E", "Provided refresh token is invalid",
                         "The refresh token is missing or malformed.");
  }
  // erase both checks and consumes: a count of 0 means the token was never issued or was already
  // spent, and on success the token can't be used again.
  if (state.valid_refresh_tokens.erase(refresh) == 0) {
    return IdentityError(400, "ZPNIM0408E", "Provided refresh token is expired",
                         "The refresh token has expired or has already been used. Log in again.");
  }
  // Issuing also records both new tokens as valid and as the latest in the state.
  std::string access = state.IssueAccessToken();
  std::string next_refresh = state.IssueRefreshToken();
  // expires_in and the absolute expiration agree: both put the end 3600 seconds after now.
  Json body = {
      {"access_token", access}, {"refresh_token", next_refresh},     {"token_type", "Bearer"},
      {"expires_in", 3600},     {"expiration", NowSeconds() + 3600}, {"scope", "openid"}};
  return JsonAnswer(200, body);
}

}  // namespace emulator
