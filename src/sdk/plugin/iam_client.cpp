/*
 * Exchanges a token request for tokens at the identity service. GetToken checks the address,
 * builds a form-encoded POST authenticated with the client ID and secret, and sends it through the
 * REST client into a JSON holder decoded by FromJson(Token). A successful answer is returned only
 * when none of its tokens holds a control character. A failed answer is decoded with
 * FromJson(APIError) when it can be, and MapAPIError turns a known error code into one of the
 * header's error kinds.
 */
#include "sdk/plugin/iam_client.h"

#include <openssl/evp.h>

#include "krest/settings.h"
#include "sdk/i18n/i18n.h"
#include "sdk/rest/errors.h"
#include "sdk/rest/holder.h"
#include "sdk/rest/request.h"
#include "sdk/rest/url.h"

namespace sdk::plugin {

namespace {

std::string Base64(const std::string& in) {
  // EVP_EncodeBlock writes 4 characters per started 3-byte group plus a closing NUL. For 5 input
  // bytes that is 4*((5+2)/3)+1 = 9, and the returned length 8 trims the NUL.
  std::string out(4 * ((in.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(in.data()),
                          static_cast<int>(in.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

// For {"cloud_iam", "uaa"} and "," this gives "cloud_iam,uaa".
std::string Join(const std::vector<std::string>& parts, const char* sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += sep;
    out += parts[i];
  }
  return out;
}

// The first token of the answer that holds a control character (a line break
// would split the header line it is sent in, and the trace line it is shown
// in), by its member name; null when there is none.
const char* TokenWithControlCharacter(const Token& t) {
  const std::pair<const char*, const std::string*> tokens[] = {
      {"access_token", &t.AccessToken},
      {"refresh_token", &t.RefreshToken},
      {"token_type", &t.TokenType},
      {"uaa_token", &t.UAAToken},
      {"uaa_refresh_token", &t.UAARefreshToken},
      {"ims_token", &t.IMSToken}};
  for (const auto& [name, value] : tokens) {
    for (unsigned char c : *value) {
      // The comparison is done on unsigned bytes, so bytes from 0x80 up (UTF-8 sequences) pass;
      // only C0 controls and DEL are refused.
      if (c < 0x20 || c == 0x7f) return name;
    }
  }
  return nullptr;
}

Error MapAPIError(const APIError& e, int status) {
  // The service's texts end up in the FAILED message.
  std::string description =
      rest::BodyForMessage(e.ErrorDetails.empty() ? e.ErrorMessage : e.ErrorDetails);
  // This code reports its own text from the requirements object rather than the description.
  if (e.ErrorCode == "ZPNIM0400E") {
    return Error(
        sdk::i18n::T("External authentication failed. Error code: {{.ErrorCode}}, message: "
                     "{{.Message}}",
                     {{"ErrorCode", e.Requirements.Code},
                      {"Message", rest::BodyForMessage(e.Requirements.Error)}}),
        kExternalAuthenticationError, status);
  }
  if (e.ErrorCode == "ZPNIM0407E")
    return Error(sdk::i18n::T("Invalid token: ") + description, kInvalidTokenError, status);
  if (e.ErrorCode == "ZPNIM0408E") return Error(description, kRefreshTokenExpiryError, status);
  // Any other error code falls back to a generic server error that names the HTTP status and the
  // shortened code.
  return Error(sdk::i18n::T("Remote server error. Status code: {{.StatusCode}}, error code: "
                            "{{.ErrorCode}}, message: {{.Message}}",
                            {{"StatusCode", status},
                             {"ErrorCode", rest::CutForMessage(e.ErrorCode)},
                             {"Message", description}}),
               kServerError, status);
}

}  // namespace

IAMConfig DefaultIAMConfig(const std::string& endpoint) {
  IAMConfig c;
  c.IAMEndpoint = endpoint;
  c.TokenEndpoint = endpoint + "/identity/token";
  c.ClientID = krest::settings::kIamClientId;
  c.ClientSecret = krest::settings::kIamClientSecret;
  return c;
}

TokenRequest RefreshTokenRequest(const std::string& refresh_token) {
  TokenRequest r;
  r.GrantType = "refresh_token";
  // Each parameter holds a list of values; GetToken sends one form field per value.
  r.Params["refresh_token"] = {refresh_token};
  return r;
}

// Decoding goes into a local Token, so `out` is changed only when every member was read.
Status FromJson(const sdk::json::Json& value, Token& out) {
  if (auto err = sdk::json::ExpectObject(value, "the answer")) return err;
  Token t;
  if (auto err = sdk::json::ReadText(value, "access_token", t.AccessToken)) return err;
  if (auto err = sdk::json::ReadText(value, "refresh_token", t.RefreshToken)) return err;
  if (auto err = sdk::json::ReadText(value, "token_type", t.TokenType)) return err;
  if (auto err = sdk::json::ReadText(value, "scope", t.Scope)) return err;
  if (auto err = rest::ReadUnixTime(value, "expiration", t.Expiry)) return err;
  if (auto err = sdk::json::ReadText(value, "uaa_token", t.UAAToken)) return err;
  if (auto err = sdk::json::ReadText(value, "uaa_refresh_token", t.UAARefreshToken)) return err;
  if (auto err = sdk::json::ReadInt(value, "ims_user_id", t.IMSUserID)) return err;
  if (auto err = sdk::json::ReadText(value, "ims_token", t.IMSToken)) return err;
  out = std::move(t);
  return Ok();
}

Status FromJson(const sdk::json::Json& value, APIError& out) {
  if (auto err = sdk::json::ExpectObject(value, "the answer")) return err;
  APIError e;
  if (auto err = sdk::json::ReadText(value, "errorCode", e.ErrorCode)) return err;
  if (auto err = sdk::json::ReadText(value, "errorMessage", e.ErrorMessage)) return err;
  if (auto err = sdk::json::ReadText(value, "errorDetails", e.ErrorDetails)) return err;
  // An absent or null "requirements" member leaves both of its fields empty.
  auto req = value.find("requirements");
  if (req != value.end() && !req->is_null()) {
    if (auto err = sdk::json::ExpectObject(*req, "member \"requirements\"")) return err;
    if (auto err = sdk::json::ReadText(*req, "code", e.Requirements.Code)) return err;
    if (auto err = sdk::json::ReadText(*req, "error", e.Requirements.Error)) return err;
  }
  out = std::move(e);
  return Ok();
}

IAMClient::IAMClient(IAMConfig config, rest::Client client)
    : config_(std::move(config)), client_(std::move(client)) {}

Result<Token> IAMClient::GetToken(const TokenRequest& request) const {
  std::string address = config_.TokenEndpoint.empty() ? config_.IAMEndpoint + "/identity/token"
                                                      : config_.TokenEndpoint;
  auto url = rest::ParseUrl(address);
  if (!url.ok()) return url.error();
  // Refused before any request is built, so the client credentials never leave over plain http.
  if (url->scheme != "https") return rest::ErrUnsupportedScheme(url->scheme);
  // The form goes out sorted by name: grant_type, refresh_token, response_type.
  rest::Request r = rest::PostRequest(address);
  r.Field("grant_type", request.GrantType);
  // Without response types, "cloud_iam" is sent.
  r.Field("response_type",
          request.ResponseTypes.empty() ? "cloud_iam" : Join(request.ResponseTypes, ","));
  for (const auto& [name, values] : request.Params)
    for (const auto& v : values) r.Field(name, v);
  // The UAA client credentials are added only when "uaa" is requested, and only once, even if it
  // is listed twice.
  for (const auto& t : request.ResponseTypes) {
    if (t == "uaa") {
      r.Field("uaa_client_id", config_.UAAClientID);
      r.Field("uaa_client_secret", config_.UAAClientSecret);
      break;
    }
  }
  // HTTP Basic authentication: "id:secret" encoded in Base64.
  r.Set("Authorization", "Basic " + Base64(config_.ClientID + ":" + config_.ClientSecret));
  r.Set("Content-Type", "application/x-www-form-urlencoded");
  r.Set("Accept", "application/json");

  Token token;
  rest::JsonHolder<Token> holder(token);
  auto [response, error] = client_.Do(r, &holder, nullptr);
  if (!error) {
    if (const char* name = TokenWithControlCharacter(token)) {
      return Error(sdk::i18n::T("Invalid token: ") + name + " holds a control character",
                   kInvalidTokenError);
    }
    return token;
  }
  if (rest::IsErrorResponse(*error)) {
    APIError api;
    auto parsed = sdk::json::Parse(error->detail());
    // The error is mapped only when its body parses as JSON, decodes as an APIError and carries an
    // error code. In every other case, including a redirect, the REST client's own error is
    // returned unchanged.
    if (parsed.ok() && !FromJson(*parsed, api) && !api.ErrorCode.empty())
      return MapAPIError(api, error->code());
  }
  return *error;
}

}  // namespace sdk::plugin
