// The identity service's token exchange: a refresh token, sent with the host
// CLI's client credentials, becomes a new access token and refresh token. The
// client credentials travel only in the "Authorization" header. Since the
// request carries both secrets, it goes over https only and to exactly the
// address configured: a redirect is a failure, never followed. Tokens holding
// control characters are refused as they arrive, before anyone stores them or
// puts them in a header line.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sdk/base/json.h"
#include "sdk/base/result.h"
#include "sdk/rest/client.h"
#include "sdk/rest/curl_transport.h"
#include "sdk/rest/unix_time.h"

namespace sdk::plugin {

// Error kinds of the exchange (besides the REST client's own).
inline constexpr const char* kMissingIAMEndpoint = "MissingIAMEndpoint";
inline constexpr const char* kExternalAuthenticationError = "ExternalAuthenticationError";
inline constexpr const char* kInvalidTokenError = "InvalidTokenError";
inline constexpr const char* kRefreshTokenExpiryError = "RefreshTokenExpiryError";
inline constexpr const char* kServerError = "ServerError";

struct IAMConfig {
  std::string IAMEndpoint;
  std::string TokenEndpoint;  // empty: IAMEndpoint + "/identity/token"
  std::string ClientID;
  std::string ClientSecret;
  std::string UAAClientID = "cf";
  std::string UAAClientSecret;
};

// The settings for `endpoint` with the host CLI's client credentials (build
// settings).
IAMConfig DefaultIAMConfig(const std::string& endpoint);

struct TokenRequest {
  std::string GrantType;
  std::map<std::string, std::vector<std::string>> Params;
  std::vector<std::string> ResponseTypes;
};

TokenRequest RefreshTokenRequest(const std::string& refresh_token);

struct Token {
  std::string AccessToken;
  std::string RefreshToken;
  std::string TokenType;
  std::string Scope;
  rest::UnixTime Expiry;
  std::string UAAToken;
  std::string UAARefreshToken;
  std::int64_t IMSUserID = 0;
  std::string IMSToken;
};
Status FromJson(const sdk::json::Json& value, Token& out);

// The identity service's error body.
struct APIError {
  std::string ErrorCode;
  std::string ErrorMessage;
  std::string ErrorDetails;
  struct {
    std::string Code;
    std::string Error;
  } Requirements;
};
Status FromJson(const sdk::json::Json& value, APIError& out);

class IAMClient {
 public:
  // `client` should send without the trace transport (the exchange carries
  // secrets in both directions) and follow no redirect.
  explicit IAMClient(IAMConfig config,
                     rest::Client client = rest::Client(rest::NoRedirectTransport()));

  // POSTs the form to the token address; a refusal with an error code is
  // mapped to the kinds above, anything else non-2xx (a redirect included) is
  // the ErrorResponse. An address other than https is refused with
  // UnsupportedScheme before anything is sent; a token holding a control
  // character is an InvalidTokenError.
  Result<Token> GetToken(const TokenRequest& request) const;

 private:
  IAMConfig config_;
  rest::Client client_;
};

}  // namespace sdk::plugin
