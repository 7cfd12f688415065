/*
 * Serves a repository's trust root metadata behind registry tokens, and issues those tokens.
 * HandleRegistryToken collects the repositories named by its scope parameters and checks Basic
 * credentials only against repositories whose fixture entry has a username. It then stores a
 * random token in state.registry_tokens, mapped to the whole set. HandleRootMetadata accepts a
 * Bearer token only when that stored set holds the requested repository. Otherwise it answers with
 * a challenge pointing back at the token service, so a token must be issued before root metadata
 * can be read.
 */
#include "tools/emulator/registry_trust.h"

#include <set>

namespace emulator {

namespace {

// The registry's error shape: one entry in an "errors" array carrying code, message and detail.
Json RegistryErrors(const std::string& code, const std::string& message, const Json& detail) {
  return Json{
      {"errors", Json::array({{{"code", code}, {"message", message}, {"detail", detail}}})}};
}

// The challenge's realm is the emulator's own /token endpoint and its scope asks for pull on this
// repository, which is exactly what HandleRegistryToken parses, so a client can fetch a token and
// retry.
Answer Challenge(const PlatformState& state, const std::string& repository) {
  Json detail = Json::array(
      {{{"Type", "repository"}, {"Class", ""}, {"Name", repository}, {"Action", "pull"}}});
  Answer a = JsonAnswer(401, RegistryErrors("UNAUTHORIZED", "authentication required", detail));
  a.headers.emplace_back("WWW-Authenticate", "Bearer realm=\"" + state.base_url +
                                                 "/token\",service=\"" + state.registry_service +
                                                 "\",scope=\"repository:" + repository + ":pull\"");
  return a;
}

// "repository:<name>:<actions>"; the name may itself hold ":" only before the last one.
bool RepositoryFromScope(const std::string& scope, std::string& name) {
  const std::string prefix = "repository:";
  if (scope.rfind(prefix, 0) != 0) return false;
  // Splitting at the last colon keeps colons inside the name: "repository:a:b:pull" gives "a:b".
  // "repository:pull" fails because its last colon belongs to the prefix, and "repository::pull"
  // fails with an empty name.
  std::size_t last = scope.rfind(':');
  if (last < prefix.size()) return false;
  name = scope.substr(prefix.size(), last - prefix.size());
  return !name.empty();
}

// The decoded text splits at its first colon, so a password may contain colons but a user name
// cannot; a missing "Basic " prefix, bad Base64 or no colon all fail.
bool BasicCredentials(const std::string& header, std::string& user, std::string& password) {
  const std::string prefix = "Basic ";
  if (header.rfind(prefix, 0) != 0) return false;
  std::string decoded;
  if (!Base64Decode(header.substr(prefix.size()), decoded)) return false;
  std::size_t colon = decoded.find(':');
  if (colon == std::string::npos) return false;
  user = decoded.substr(0, colon);
  password = decoded.substr(colon + 1);
  return true;
}

// Every key is listed under its id, and each of the four roles lists the ids of keys holding that
// role, with threshold 1.
Json RootDocument(const Repository& repo) {
  Json keys = Json::object();
  for (const RootKey& k : repo.keys) {
    keys[k.id] = {{"keytype", "ecdsa-x509"},
                  {"keyval", {{"private", k.private_key}, {"public", k.public_key}}}};
  }
  Json roles = Json::object();
  std::string signer;
  for (const char* role : {"root", "snapshot", "targets", "timestamp"}) {
    Json ids = Json::array();
    for (const RootKey& k : repo.keys) {
      if (k.role == role) ids.push_back(k.id);
    }
    // The first key with the root role names the single signature entry, whose sig is 64 random
    // bytes in Base64; with no root key the signatures array stays empty.
    if (std::string(role) == "root" && !ids.empty()) signer = ids.front().get<std::string>();
    roles[role] = {{"keyids", ids}, {"threshold", 1}};
  }
  Json signed_part = {{"_type", "Root"},
                      {"consistent_snapshot", false},
                      {"expires", "2035-01-01T00:00:00Z"},
                      {"keys", keys},
                      {"roles", roles},
                      {"version", 1}};
  Json signatures = Json::array();
  if (!signer.empty()) {
    signatures.push_back(
        {{"keyid", signer}, {"method", "ecdsa"}, {"sig", Base64(RandomBytes(64))}});
  }
  return Json{{"signed", signed_part}, {"signatures", signatures}};
}

}  // namespace

// An absent header, a non-Bearer scheme, an unknown token or a token whose set lacks this
// repository all get the challenge. The grant check runs first, so the 404 is reached only with a
// token granted that name.
Answer HandleRootMetadata(PlatformState& state, const Call& call, const std::string& repository) {
  const std::string auth = call.Header("Authorization");
  const std::string prefix = "Bearer ";
  auto granted = state.registry_tokens.end();
  if (auth.rfind(prefix, 0) == 0) granted = state.registry_tokens.find(auth.substr(prefix.size()));
  if (granted == state.registry_tokens.end() || granted->second.count(repository) == 0) {
    return Challenge(state, repository);
  }
  const Repository* repo = state.FindRepository(repository);
  if (repo == nullptr) {
    return JsonAnswer(
        404, RegistryErrors("METADATA_NOT_FOUND",
                            "You have requested metadata that does not exist.", repository));
  }
  return JsonAnswer(200, RootDocument(*repo));
}

// A request without scope parameters still gets a token, but its set is empty and no root metadata
// request accepts it.
Answer HandleRegistryToken(PlatformState& state, const Call& call) {
  if (call.Param("service") != state.registry_service) {
    return JsonAnswer(400, Json{{"details", "unknown service"}});
  }
  std::set<std::string> repositories;
  auto range = call.query.equal_range("scope");
  for (auto it = range.first; it != range.second; ++it) {
    std::string name;
    if (!RepositoryFromScope(it->second, name)) {
      return JsonAnswer(400, Json{{"details", "invalid scope: " + it->second}});
    }
    repositories.insert(name);
  }
  std::string user, password;
  bool has_credentials = BasicCredentials(call.Header("Authorization"), user, password);
  // Only repositories that exist and have a username demand credentials, and one mismatch rejects
  // the whole request with a Basic challenge. Unknown names are still granted, so root metadata
  // answers 404 for them later.
  for (const std::string& name : repositories) {
    const Repository* repo = state.FindRepository(name);
    if (repo == nullptr || repo->username.empty()) continue;
    if (!has_credentials || user != repo->username || password != repo->password) {
      Answer a = JsonAnswer(401, Json{{"details", "incorrect username or password"}});
      a.headers.emplace_back("WWW-Authenticate", "Basic realm=\"" + state.base_url + "/token\"");
      return a;
    }
  }
  // The same random text is returned as both "token" and "access_token", and the grant is keyed by
  // it.
  std::string token = RandomToken(32);
  state.registry_tokens[token] = repositories;
  Json body = {{"token", token},
               {"access_token", token},
               {"expires_in", 300},
               {"issued_at", Rfc3339(NowSeconds())}};
  return JsonAnswer(200, body);
}

}  // namespace emulator
