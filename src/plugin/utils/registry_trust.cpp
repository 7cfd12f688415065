/*
 * Finds a repository's trust root metadata through a token handshake and parses it.
 * GetRegistryRootJSON first requests root.json with no credentials for Docker Hub repositories, or
 * with the IAM token otherwise, and expects a 401 refusal. GetNotaryRealmServiceAndScope splits
 * that refusal's WWW-Authenticate challenge into realm, service and scope. The realm is asked for
 * a token, and root.json is requested a second time with that token as a Bearer header. FromJson
 * accepts missing members but rejects members of the wrong type, while ToValue and ResponseValue
 * only shape data for the trace.
 */
#include "plugin/utils/registry_trust.h"

#include "plugin/session.h"
#include "plugin/utils/auth_challenge.h"
#include "sdk/plugin/plugin_context.h"

#include "sdk/base/base64.h"
#include "sdk/rest/holder.h"
#include "sdk/rest/request.h"

namespace krest {

namespace {

using sdk::json::Json;

// The member `key` of `object` when it is an object, else nullptr.
const Json* Member(const Json& object, const char* key) {
  // A JSON null counts as absent, so "keyval": null behaves like a missing keyval; returning
  // nullptr for a non-object lets callers chain lookups without checking types at each level.
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() || it->is_null() ? nullptr : &*it;
}

// An absent value leaves `out` untouched, so a fresh RootKey keeps empty texts; a present value
// that is not a string is an error naming `what`.
sdk::Status ReadText(const Json* value, const char* what, std::string& out) {
  if (value == nullptr) return sdk::Ok();
  if (!value->is_string()) return sdk::Error(std::string("trust data: ") + what + " is not a text");
  out = value->get<std::string>();
  return sdk::Ok();
}

struct TokenResponse {
  std::string access_token;
};

// Only access_token is read; every other member of the token service's answer is ignored, and a
// missing one leaves the token empty.
sdk::Status FromJson(const Json& value, TokenResponse& out) {
  return ReadText(Member(value, "access_token"), "access_token", out.access_token);
}

// Repeated headers are grouped under one name in the order they arrive, so two Set-Cookie lines
// become one entry holding a two-element list.
sdk::Value ResponseValue(const sdk::rest::Response& response) {
  sdk::Value::Map headers;
  for (const auto& [name, value] : response.headers) {
    auto& list = headers[name];
    sdk::Value::List values = list.is_nil() ? sdk::Value::List{} : list.as_list();
    values.emplace_back(value);
    list = sdk::Value(std::move(values));
  }
  return sdk::Value::Record("Response",
                            {response.status_line, response.status, sdk::Value(headers)});
}

}  // namespace

// A body without "signed" gives an empty result and success. Every key ID under "keys" is stored,
// even one without keyval, whose Private and Public then stay empty.
sdk::Status FromJson(const Json& value, RootJSONResponse& out) {
  const Json* signed_part = Member(value, "signed");
  if (signed_part == nullptr) return sdk::Ok();
  if (const Json* keys = Member(*signed_part, "keys")) {
    if (!keys->is_object()) return sdk::Error("trust data: keys is not an object");
    for (const auto& [id, key] : keys->items()) {
      RootKey k;
      const Json* keyval = Member(key, "keyval");
      if (keyval != nullptr) {
        if (auto e = ReadText(Member(*keyval, "private"), "private", k.Private)) return e;
        if (auto e = ReadText(Member(*keyval, "public"), "public", k.Public)) return e;
      }
      out.Keys[id] = std::move(k);
    }
  }
  const Json* roles = Member(*signed_part, "roles");
  // Any missing level of roles, root or keyids stops the chain and leaves RootKeyIDs empty without
  // an error.
  const Json* root = roles ? Member(*roles, "root") : nullptr;
  const Json* ids = root ? Member(*root, "keyids") : nullptr;
  if (ids != nullptr) {
    if (!ids->is_array()) return sdk::Error("trust data: keyids is not a list");
    for (const Json& id : *ids) {
      if (!id.is_string()) return sdk::Error("trust data: keyids holds a value that is not a text");
      out.RootKeyIDs.push_back(id.get<std::string>());
    }
  }
  return sdk::Ok();
}

// The nested records mirror the JSON paths signed/keys/keyval and signed/roles/root/keyids, so the
// trace reads like the metadata.
sdk::Value ToValue(const RootJSONResponse& root) {
  sdk::Value::Map keys;
  for (const auto& [id, key] : root.Keys) {
    keys[id] = sdk::Value::Record("", {sdk::Value::Record("", {key.Private, key.Public})});
  }
  sdk::Value roles = sdk::Value::Record("", {sdk::Value::Record("", {root.RootKeyIDs})});
  return sdk::Value::Record("RootJSONResponse",
                            {sdk::Value::Record("", {sdk::Value(keys), roles})});
}

sdk::Result<NotaryChallenge> GetNotaryRealmServiceAndScope(const sdk::rest::Response& response,
                                                           const Translator& tr,
                                                           sdk::trace::Printer& logger) {
  logger.Tracef(">> GetNotaryRealmServiceAndScope: %v", ResponseValue(response));
  const auto params = ParseChallenge(response.Header("WWW-Authenticate"));
  auto realm = params.find("realm"), service = params.find("service"), scope = params.find("scope");
  // All three parameters must be present; extra parameters are ignored and the values are not
  // checked.
  if (realm == params.end() || service == params.end() || scope == params.end()) {
    return sdk::Error(tr.Tr("invalidHeader"));
  }
  logger.Tracef("<< GetNotaryRealmServiceAndScope: {realm=%s, service=%s, scope=%s}", realm->second,
                service->second, scope->second);
  return NotaryChallenge{realm->second, service->second, scope->second};
}

sdk::Result<RootJSONResponse> GetRegistryRootJSON(const std::string& repo_name,
                                                  const std::string& user_name,
                                                  const std::string& password, Session& session,
                                                  const RegistrationHelper& helper) {
  sdk::trace::Printer& logger = session.logger();
  const Translator& tr = session.tr();
  Client& client = session.client();
  logger.Tracef(">> GetRegistryRootJSON: %s", repo_name);
  const std::string path = "/v2/" + repo_name + "/_trust/tuf/root.json";
  std::string root_url;
  // This placeholder is replaced in both branches below.
  auto first = sdk::rest::GetRequest("");
  if (helper.IsDockerHubRepository(repo_name)) {
    const auto& notary = session.Endpoint(endpoint::kDockerNotary);
    if (notary.error) return *notary.error;
    root_url = notary.value + path;
    first = sdk::rest::GetRequest(root_url);
  } else {
    const auto& port = session.Endpoint(endpoint::kRegistryPort);
    if (port.error) return *port.error;
    // The host is the text before the first '/'; a name without '/' is used whole, because find
    // returns npos and substr then takes everything.
    root_url = "https://" + repo_name.substr(0, repo_name.find('/')) + ":" + port.value + path;
    first = sdk::rest::GetRequest(root_url);
    first.Set("Authorization", session.context().IAMToken());
  }
  logger.Tracef("GetRegistryRootJSON: rootJSONURL=%v", root_url);

  auto challenged = client.Do(first, nullptr, nullptr);
  // A 401 is the expected answer here and carries the challenge, so an error that comes with a 401
  // response is passed over. A successful answer also goes on, and then fails in challenge parsing
  // unless it carries the header.
  if (challenged.error &&
      !(challenged.response.has_value() && challenged.response->status == 401)) {
    return *challenged.error;
  }
  if (!challenged.response) return sdk::Error(tr.Tr("invalidHeader"));
  auto challenge = GetNotaryRealmServiceAndScope(*challenged.response, tr, logger);
  if (!challenge.ok()) return challenge.error();
  logger.Tracef("GetRegistryRootJSON: authURL=%s?service=%s&scope=%s", challenge->realm,
                challenge->service, challenge->scope);

  auto token_request = sdk::rest::GetRequest(challenge->realm);
  token_request.Query("service", challenge->service).Query("scope", challenge->scope);
  // Credentials are sent only when both are present; otherwise the token is requested anonymously.
  if (!user_name.empty() && !password.empty()) {
    token_request.Set("Authorization", "Basic " + sdk::EncodeBase64(user_name + ":" + password));
  }
  TokenResponse token;
  sdk::rest::JsonHolder<TokenResponse> token_holder(token);
  if (auto r = client.Do(token_request, &token_holder, nullptr); r.error) return *r.error;
  // A line break would split the header line the token is sent in.
  for (unsigned char c : token.access_token) {
    // Bytes from 0x80 upwards pass, so only ASCII control characters and DEL are refused.
    if (c < 0x20 || c == 0x7f) {
      return sdk::Error("invalid registry token: access_token holds a control character");
    }
  }

  // The same URL is fetched again, now with the token, and the body is decoded into `root` through
  // the holder.
  auto root_request = sdk::rest::GetRequest(root_url);
  root_request.Set("Authorization", "Bearer " + token.access_token);
  RootJSONResponse root;
  sdk::rest::JsonHolder<RootJSONResponse> root_holder(root);
  if (auto r = client.Do(root_request, &root_holder, nullptr); r.error) return *r.error;
  logger.Tracef("<< GetRegistryRootJSON: %v", ToValue(root));
  return root;
}

}  // namespace krest
