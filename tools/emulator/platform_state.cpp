/*
 * Turns a fixture JSON text, or the built-in default when the text is empty, into a PlatformState,
 * and provides that state's token issuing, lookups and JSON rendering. LoadPlatformState parses
 * the text and ReadFixture walks it with the Member, Text, Int, TextList and List readers, which
 * fill in fallbacks for absent or null members and throw FixtureError on wrong types; the throw
 * becomes an error Result. Each issue method records its token both as valid and as the latest,
 * and ToJson reports those sets alongside the instances.
 */
#include "tools/emulator/platform_state.h"

#include <stdexcept>
#include <utility>

#include "tools/emulator/default_fixture.h"

namespace emulator {

namespace {

// Fixture reading throws on a malformed fixture; LoadPlatformState turns that
// into an error value.
struct FixtureError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Unlike the other readers it has no fallback: a missing key is an error, named with the where
// prefix such as "instance" or "fixture".
const Json& Member(const Json& object, const char* key, const char* where) {
  if (!object.is_object() || !object.contains(key))
    throw FixtureError(std::string(where) + ": missing \"" + key + "\"");
  return object.at(key);
}

// Absent and null members both yield the fallback, so {"name": null} reads like an omitted name;
// any other non-string value throws.
std::string Text(const Json& object, const char* key, const std::string& fallback = {}) {
  if (!object.is_object() || !object.contains(key) || object.at(key).is_null()) return fallback;
  const Json& v = object.at(key);
  if (!v.is_string()) throw FixtureError(std::string("\"") + key + "\" must be a string");
  return v.get<std::string>();
}

// Only integer JSON numbers are accepted: 202.0 or "202" throw, while an absent or null member
// gives the fallback.
int Int(const Json& object, const char* key, int fallback) {
  if (!object.is_object() || !object.contains(key) || object.at(key).is_null()) return fallback;
  const Json& v = object.at(key);
  if (!v.is_number_integer()) throw FixtureError(std::string("\"") + key + "\" must be an integer");
  return v.get<int>();
}

// Absent or null gives an empty list; a list with any non-string item throws rather than skipping
// it.
std::vector<std::string> TextList(const Json& object, const char* key) {
  std::vector<std::string> out;
  if (!object.is_object() || !object.contains(key) || object.at(key).is_null()) return out;
  const Json& v = object.at(key);
  if (!v.is_array()) throw FixtureError(std::string("\"") + key + "\" must be a list");
  for (const Json& item : v) {
    if (!item.is_string()) throw FixtureError(std::string("\"") + key + "\" must hold strings");
    out.push_back(item.get<std::string>());
  }
  return out;
}

// Returns a reference, so absent or null members need an object that outlives the call; the
// function-local static empty array provides it.
const Json& List(const Json& object, const char* key) {
  static const Json kEmpty = Json::array();
  if (!object.is_object() || !object.contains(key) || object.at(key).is_null()) return kEmpty;
  const Json& v = object.at(key);
  if (!v.is_array()) throw FixtureError(std::string("\"") + key + "\" must be a list");
  return v;
}

// The instance ID is the eighth segment of a ten-segment CRN; a fixture may
// hold deliberately malformed CRNs, which then need an explicit "guid".
std::string InstanceIdFromCrn(const std::string& crn) {
  std::vector<std::string> parts = Split(crn, ':');
  // Only the segment count and the eighth segment are checked; a CRN without an eighth segment, or
  // with an empty one, is used whole as the ID.
  if (parts.size() >= 8 && !parts[7].empty()) return parts[7];
  return crn;
}

// Reads one fixture instance; it needs the state's resource groups and catalog ID already loaded,
// because their values become fallbacks here.
InstanceRecord ReadInstance(const Json& j, const PlatformState& state) {
  InstanceRecord r;
  const Json& crn = Member(j, "crn", "instance");
  if (!crn.is_string()) throw FixtureError("instance: \"crn\" must be a string");
  r.crn = crn.get<std::string>();
  // An explicit "guid" wins; otherwise the ID comes from the CRN.
  r.id = Text(j, "guid", InstanceIdFromCrn(r.crn));
  r.name = Text(j, "name");
  r.region_id = Text(j, "region_id");
  r.state = Text(j, "state", "active");
  r.resource_plan_id = Text(j, "resource_plan_id");
  std::string default_group;
  // The last group flagged default is used; with no default group the fallback group ID is empty.
  for (const ResourceGroup& g : state.resource_groups) {
    if (g.is_default) default_group = g.id;
  }
  r.resource_group_id = Text(j, "resource_group_id", default_group);
  r.resource_id = Text(j, "resource_id", state.catalog_id);
  if (j.contains("last_operation") && j.at("last_operation").is_object())
    r.last_operation = j.at("last_operation");
  // details is kept as raw JSON, null when absent; only its createdAt member is read here.
  r.details = j.value("details", Json());
  std::int64_t created_ms = 0;
  if (r.details.is_object()) created_ms = r.details.value("createdAt", std::int64_t{0});
  // createdAt is taken as milliseconds: 1700000000123 becomes 1700000000 seconds before
  // formatting, and a missing or non-positive value falls back to the current time.
  r.created_at = Text(j, "created_at", Rfc3339(created_ms > 0 ? created_ms / 1000 : NowSeconds()));
  // Without an explicit updated_at the instance looks never updated: it repeats created_at.
  r.updated_at = Text(j, "updated_at", r.created_at);
  r.tags = TextList(j, "tags");
  r.details_message = Text(j, "details_message");
  // A details message without an explicit status implies 400; no message implies 0.
  r.details_status = Int(j, "details_status", r.details_message.empty() ? 0 : 400);
  r.tags_error = Text(j, "tags_error");
  // Likewise a tags error without a status implies 500.
  r.tags_status = Int(j, "tags_status", r.tags_error.empty() ? 0 : 500);
  // value() throws if "removed" is present but not a boolean; LoadPlatformState turns that into an
  // error too.
  r.removed = j.value("removed", false);
  return r;
}

PlatformState ReadFixture(const Json& f) {
  if (!f.is_object()) throw FixtureError("the fixture must be a JSON object");
  PlatformState s;
  const Json& account = Member(f, "account", "fixture");
  s.account_guid = Text(account, "guid");
  s.account_name = Text(account, "name");
  s.account_owner = Text(account, "owner");
  // The account GUID is the one account member that must be non-empty.
  if (s.account_guid.empty()) throw FixtureError("account: \"guid\" is empty");

  const Json identity = f.value("identity", Json::object());
  // Client credentials fall back to fixed values when the fixture's identity object omits them.
  s.client_id = Text(identity, "client_id", "zp");
  s.client_secret = Text(identity, "client_secret", "zp");
  if (identity.contains("user") && identity.at("user").is_object()) s.user = identity.at("user");

  const Json options = f.value("options", Json::object());
  // Status codes the resource controller is meant to answer creates and deletes with, defaulting
  // to 202 and 200.
  s.create_status = Int(options, "create_status", 202);
  s.delete_status = Int(options, "delete_status", 200);

  for (const Json& g : List(f, "resource_groups")) {
    s.resource_groups.push_back({Text(g, "id"), Text(g, "name"), g.value("default", false)});
  }

  const Json catalog = f.value("catalog", Json::object());
  // The catalog ID doubles as every instance's default resource_id, so it has to be set before
  // instances are read.
  s.catalog_id = Text(catalog, "id", "3b8e6d20-47c1-4f5a-9d2e-81a7c0f45b69");
  s.catalog_name = Text(catalog, "name", "krest");
  s.catalog_display_name = Text(catalog, "display_name", s.catalog_name);
  s.crn_service_name = Text(catalog, "crn_service_name", s.catalog_name);
  for (const Json& p : List(catalog, "plans")) {
    Plan plan;
    plan.id = Text(p, "id");
    plan.name = Text(p, "name");
    plan.display_name = Text(p, "display_name", plan.name);
    // Presence of the key, even with null, sets the optional, so such a plan emits "geo_tags": []
    // instead of omitting it.
    if (p.contains("geo_tags")) plan.geo_tags = TextList(p, "geo_tags");
    plan.profile = p.value("profile", Json::object());
    s.plans.push_back(std::move(plan));
  }

  // Instances are read last among these because ReadInstance reads the groups and catalog ID
  // filled in above.
  for (const Json& i : List(f, "instances")) s.instances.push_back(ReadInstance(i, s));

  const Json registry = f.value("registry", Json::object());
  s.registry_service = Text(registry, "service", "notary.emulator.example");
  for (const Json& r : List(registry, "repositories")) {
    Repository repo;
    repo.name = Text(r, "name");
    repo.username = Text(r, "username");
    repo.password = Text(r, "password");
    for (const Json& k : List(r, "keys")) {
      RootKey key;
      key.public_key = Text(k, "public");
      // A key without an explicit ID gets the SHA-256 hex of its public key text.
      key.id = Text(k, "id", Sha256Hex(key.public_key));
      key.role = Text(k, "role", "root");
      // The private key is kept as raw JSON of any shape, null when absent.
      key.private_key = k.contains("private") ? k.at("private") : Json();
      repo.keys.push_back(std::move(key));
    }
    s.repositories.push_back(std::move(repo));
  }

  std::string refresh = Text(identity, "refresh_token");
  // A fixture token is trusted as given and becomes both valid and latest; without one a fresh
  // random token is issued.
  if (refresh.empty()) {
    s.IssueRefreshToken();
  } else {
    s.valid_refresh_tokens.insert(refresh);
    s.latest_refresh_token = refresh;
  }
  std::string access = Text(identity, "access_token");
  if (access.empty()) {
    s.IssueAccessToken();
  } else {
    s.access_tokens.insert(access);
    s.latest_access_token = access;
  }
  return s;
}

}  // namespace

// Builds a three-part token: Base64url JSON header, Base64url JSON claims drawn from the fixture
// user with fallbacks, then a random signature part, valid for 3600 seconds.
std::string PlatformState::IssueAccessToken() {
  std::int64_t now = NowSeconds();
  Json header = {{"kid", "emulator-1"}, {"alg", "RS256"}};
  Json payload = {{"iam_id", user.value("iam_id", "ZPid-emulator")},
                  {"id", user.value("iam_id", "ZPid-emulator")},
                  {"realmid", "ZPid"},
                  {"jti", NewUuid()},
                  {"identifier", user.value("iam_id", "ZPid-emulator")},
                  {"sub", user.value("email", "user@example.com")},
                  {"email", user.value("email", "user@example.com")},
                  {"account", {{"valid", true}, {"bss", account_guid}}},
                  {"iat", now},
                  {"exp", now + 3600},
                  {"grant_type", "refresh_token"},
                  {"scope", "openid"},
                  {"client_id", client_id}};
  // Signed with random bytes: nothing on the client side verifies it.
  std::string token =
      Base64Url(header.dump()) + "." + Base64Url(payload.dump()) + "." + Base64Url(RandomBytes(64));
  // Every issued access token stays in the set; issuing never removes an earlier one.
  access_tokens.insert(token);
  latest_access_token = token;
  return token;
}

std::string PlatformState::IssueRefreshToken() {
  // A random token of length 48 becomes valid and latest; it stays valid until the token exchange
  // erases it.
  std::string token = RandomToken(48);
  valid_refresh_tokens.insert(token);
  latest_refresh_token = token;
  return token;
}

// Linear search returning the first instance whose ID or CRN matches; the pointer points into the
// vector and is invalidated if instances grows.
InstanceRecord* PlatformState::FindInstance(const std::string& id_or_crn) {
  for (InstanceRecord& i : instances) {
    if (i.id == id_or_crn || i.crn == id_or_crn) return &i;
  }
  return nullptr;
}

InstanceRecord* PlatformState::FindInstanceByCrn(const std::string& crn) {
  for (InstanceRecord& i : instances) {
    if (i.crn == crn) return &i;
  }
  return nullptr;
}

const Plan* PlatformState::FindPlan(const std::string& id) const {
  for (const Plan& p : plans) {
    if (p.id == id) return &p;
  }
  return nullptr;
}

const Repository* PlatformState::FindRepository(const std::string& name) const {
  for (const Repository& r : repositories) {
    if (r.name == name) return &r;
  }
  return nullptr;
}

// Renders the resource controller's view: "id" holds the CRN and "guid" the short ID, and a
// removed instance reports its updated_at as deleted_at.
Json InstanceJson(const PlatformState& state, const InstanceRecord& i) {
  Json j;
  j["id"] = i.crn;
  j["guid"] = i.id;
  j["url"] = "/v2/resource_instances/" + i.id;
  j["created_at"] = i.created_at;
  j["updated_at"] = i.updated_at;
  j["deleted_at"] = i.removed ? Json(i.updated_at) : Json();
  j["name"] = i.name;
  j["region_id"] = i.region_id;
  j["account_id"] = state.account_guid;
  j["resource_group_id"] = i.resource_group_id;
  j["resource_id"] = i.resource_id;
  j["resource_plan_id"] = i.resource_plan_id;
  j["crn"] = i.crn;
  j["state"] = i.state;
  j["type"] = "service_instance";
  j["locked"] = false;
  j["last_operation"] = i.last_operation;
  return j;
}

// A fuller view than InstanceJson, adding members such as removed, details, tags and
// last_update_number, plus token bookkeeping.
Json PlatformState::ToJson() const {
  Json out;
  out["account"] = {{"guid", account_guid}, {"name", account_name}, {"owner", account_owner}};
  Json groups = Json::array();
  for (const ResourceGroup& g : resource_groups)
    groups.push_back({{"id", g.id}, {"name", g.name}, {"default", g.is_default}});
  out["resource_groups"] = groups;
  Json list = Json::array();
  for (const InstanceRecord& i : instances) {
    Json j = InstanceJson(*this, i);
    j["removed"] = i.removed;
    j["details"] = i.details;
    j["tags"] = i.tags;
    j["details_message"] = i.details_message;
    // null when no update number has been recorded.
    j["last_update_number"] = i.last_update_number ? Json(*i.last_update_number) : Json();
    list.push_back(std::move(j));
  }
  out["instances"] = list;
  out["identity"] = {
      {"latest_refresh_token", latest_refresh_token},
      {"valid_refresh_tokens",
       Json(std::vector<std::string>(valid_refresh_tokens.begin(), valid_refresh_tokens.end()))},
      {"latest_access_token", latest_access_token},
      {"issued_access_tokens", access_tokens.size()}};
  out["update_answers_200"] = update_answers_200;
  return out;
}

// An empty text selects the built-in default fixture, so an empty fixture can't be supplied
// through this call.
sdk::Result<PlatformState> LoadPlatformState(const std::string& fixture_json) {
  std::string_view text = fixture_json.empty() ? DefaultFixtureJson() : fixture_json;
  // The non-throwing parse yields a discarded value on bad JSON, checked on the next line.
  Json parsed = Json::parse(text, nullptr, false);
  if (parsed.is_discarded()) return sdk::Error("fixture: not valid JSON", "FixtureError");
  try {
    return ReadFixture(parsed);
  } catch (const std::exception& e) {
    return sdk::Error(std::string("fixture: ") + e.what(), "FixtureError");
  }
}

}  // namespace emulator
