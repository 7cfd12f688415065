/*
 * Route picks the emulated service that owns a request's path and checks the request against that
 * service's rules before calling its handler. Four routes are answered first and need no access
 * token: the identity token, the registry token, the redirect helper and registry trust root
 * metadata. Every other path goes through FindTarget, which gives the owning service, a path id
 * and the allowed methods. After that come the method check, then the bearer-token check against
 * the shared PlatformState, and last Dispatch. Failures are written in the owning service's own
 * error format by ServiceError.
 */
#include "tools/emulator/router.h"

#include <cctype>
#include <string>
#include <vector>

#include "tools/emulator/global_catalog.h"
#include "tools/emulator/identity_service.h"
#include "tools/emulator/registry_trust.h"
#include "tools/emulator/resource_controller.h"
#include "tools/emulator/service_backend.h"
#include "tools/emulator/tagging_service.h"

namespace emulator {

namespace {

// The value picks both the handler in Dispatch and the error body shape in ServiceError.
enum class Service { kController, kCatalog, kTagging, kBackend };

struct Target {
  Service service;
  std::string id;  // the path parameter, when the route has one
  // Listed in the Allow header of a 405. Allowed also accepts HEAD wherever GET appears.
  std::vector<std::string> methods;
};

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.rfind(prefix, 0) == 0;
}

bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Returns false, leaving t unset, when no route matches. For example "/api/v1/abc" gives the
// catalog with id "abc". "/api/v1/abc/def" and a bare "/api/v1/" match nothing and end in a 404.
bool FindTarget(const std::string& path, Target& t) {
  const std::string instances = "/v2/resource_instances";
  const std::string catalog = "/api/v1/";
  if (path == instances) {
    t = {Service::kController, "", {"GET", "POST"}};
  } else if (StartsWith(path, instances + "/") && path.size() > instances.size() + 1) {
    // The id is everything after the slash, slashes included, so "/v2/resource_instances/a/b"
    // gives id "a/b". A trailing "/" with no id is rejected by the size test.
    t = {Service::kController, path.substr(instances.size() + 1), {"GET", "PATCH", "DELETE"}};
  } else if (path == "/v2/resource_groups") {
    t = {Service::kController, "", {"GET"}};
  } else if (StartsWith(path, catalog) && path.size() > catalog.size() &&
             path.find('/', catalog.size()) == std::string::npos) {
    t = {Service::kCatalog, path.substr(catalog.size()), {"GET"}};
  } else if (path == "/v3/tags") {
    t = {Service::kTagging, "", {"GET"}};
  } else if (path == "/api/v2/dashboard") {
    t = {Service::kBackend, "", {"GET"}};
  } else {
    return false;
  }
  return true;
}

// Only the 401 case changes the code, for example "RC-Unauthorized" for the controller and
// "not_authorized" for tagging.
Answer ServiceError(Service service, int status, const std::string& message) {
  switch (service) {
    case Service::kController:
      return ControllerError(status, status == 401 ? "RC-Unauthorized" : "RC-Error", message);
    case Service::kCatalog:
      return CatalogError(status, message);
    case Service::kTagging:
      return TaggingError(status, status == 401 ? "not_authorized" : "error", message);
    case Service::kBackend:
      return BackendError(status, message, status == 401 ? "Unauthorized" : "Error");
  }
  // Reached only if service holds a value outside the four enumerators.
  return ControllerError(status, "Error", message);
}

// The header splits at its first space. The scheme is compared without regard to case, and the
// rest must be an issued token as written. "Bearer abc" checks token "abc", while "Bearer  abc"
// with two spaces checks " abc".
bool Authorized(const PlatformState& state, const Call& call) {
  std::string header = call.Header("Authorization");
  std::size_t space = header.find(' ');
  if (space == std::string::npos) return false;
  std::string scheme = header.substr(0, space);
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return scheme == "bearer" && state.access_tokens.count(header.substr(space + 1)) > 0;
}

// Joins the methods with ", ", so {"GET", "POST"} gives "GET, POST". HEAD is accepted but never
// listed.
Answer MethodNotAllowed(const std::vector<std::string>& methods) {
  std::string allow;
  for (const std::string& m : methods) allow += (allow.empty() ? "" : ", ") + m;
  Answer a = JsonAnswer(405, Json{{"message", "Method Not Allowed"}, {"status_code", 405}});
  a.headers.emplace_back("Allow", allow);
  return a;
}

bool Allowed(const std::string& method, const std::vector<std::string>& methods) {
  for (const std::string& m : methods) {
    if (m == method || (m == "GET" && method == "HEAD")) return true;
  }
  return false;
}

// Relies on Route having checked the method. On an instance id, anything other than PATCH or
// DELETE, including HEAD, reads the instance.
Answer Dispatch(PlatformState& state, const Call& call, const Target& t) {
  switch (t.service) {
    case Service::kController:
      // Resource groups share kController and an empty id with the instance collection, so only
      // the path tells them apart.
      if (call.path == "/v2/resource_groups") return ListResourceGroups(state, call);
      if (t.id.empty()) {
        return call.method == "POST" ? CreateInstance(state, call) : ListInstances(state, call);
      }
      if (call.method == "PATCH") return UpdateInstance(state, call, t.id);
      if (call.method == "DELETE") return DeleteInstance(state, t.id);
      return GetInstance(state, t.id);
    case Service::kCatalog:
      return HandleCatalogEntry(state, call, t.id);
    case Service::kTagging:
      return HandleTags(state, call);
    case Service::kBackend:
      return HandleDashboard(state, call);
  }
  return ControllerError(500, "Error", "unreachable");
}

}  // namespace

Answer Route(PlatformState& state, const Call& call) {
  const std::string& path = call.path;
  // Only an exact POST is served here; HEAD is refused.
  if (path == "/identity/token") {
    return call.method == "POST" ? HandleIdentityToken(state, call) : MethodNotAllowed({"POST"});
  }
  if (path == "/token") {
    return Allowed(call.method, {"GET"}) ? HandleRegistryToken(state, call)
                                         : MethodNotAllowed({"GET"});
  }
  if (path == "/redirect") {
    // A present but empty "to" still passes and becomes an empty Location.
    if (!call.HasParam("to")) return ControllerError(400, "BadRequest", "to is required");
    Answer a = EmptyAnswer(302);
    a.headers.emplace_back("Location", call.Param("to"));
    return a;
  }
  const std::string trust_suffix = "/_trust/tuf/root.json";
  // Matches "/v2/<name>/_trust/tuf/root.json" with a non-empty name.
  // "/v2/ns/app/_trust/tuf/root.json" passes "ns/app" to the handler.
  if (StartsWith(path, "/v2/") && EndsWith(path, trust_suffix) &&
      path.size() > 4 + trust_suffix.size()) {
    if (!Allowed(call.method, {"GET"})) return MethodNotAllowed({"GET"});
    return HandleRootMetadata(state, call, path.substr(4, path.size() - 4 - trust_suffix.size()));
  }

  Target target;
  // Unknown paths get a generic 404 before any method or token check.
  if (!FindTarget(path, target)) {
    return JsonAnswer(
        404,
        Json{{"message", "Not Found: " + path}, {"status_code", 404}, {"error_code", "NotFound"}});
  }
  // The method is checked before the token, so a wrong method gets a 405 even without credentials.
  if (!Allowed(call.method, target.methods)) return MethodNotAllowed(target.methods);
  if (!Authorized(state, call)) {
    // A header that is present but malformed, such as one without a space, gets the "not valid"
    // message rather than the "missing" one.
    return ServiceError(target.service, 401,
                        call.Header("Authorization").empty()
                            ? "The Authorization header is missing."
                            : "The access token is not valid or has expired.");
  }
  return Dispatch(state, call, target);
}

}  // namespace emulator
