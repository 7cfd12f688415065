// Everything the emulated platform knows: the account, the identity client and
// its tokens, resource groups, the service's catalog entry, the instances with
// their backend details and tags, and the registry's repositories. Seeded from
// a JSON fixture; the services change it as requests arrive.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "sdk/base/result.h"
#include "tools/emulator/support.h"

namespace emulator {

struct Plan {
  std::string id;
  std::string name;
  std::string display_name;
  std::optional<std::vector<std::string>> geo_tags;  // absent: a plan without locations
  Json profile;  // cpu, memory and disk sizes given to new instances
};

struct ResourceGroup {
  std::string id;
  std::string name;
  bool is_default = false;
};

struct InstanceRecord {
  std::string id;  // the instance part of the CRN
  std::string crn;
  std::string name;
  std::string region_id;
  std::string state;
  std::string resource_plan_id;
  std::string resource_group_id;
  std::string resource_id;
  Json last_operation = Json::object();
  std::string created_at;
  std::string updated_at;
  Json details;  // the backend's record; null when the backend has none
  std::vector<std::string> tags;
  std::string details_message;  // answered instead of the details, e.g. "FreePlanExpired"
  int details_status = 0;
  std::string tags_error;  // answered by the tagging service instead of the tags
  int tags_status = 0;
  bool removed = false;
  std::optional<std::int64_t> last_update_number;
};

struct RootKey {
  std::string id;
  std::string role;  // "root", "targets", "snapshot" or "timestamp"
  std::string public_key;
  Json private_key;  // sent as "private"; null unless the fixture says otherwise
};

struct Repository {
  std::string name;
  std::string username;  // empty: the token service needs no credentials
  std::string password;
  std::vector<RootKey> keys;
};

struct PlatformState {
  std::string account_guid;
  std::string account_name;
  std::string account_owner;

  std::string client_id = "zp";
  std::string client_secret = "zp";
  Json user = Json::object();  // iam_id and email carried in access tokens
  std::set<std::string> valid_refresh_tokens;
  std::string latest_refresh_token;
  std::set<std::string> access_tokens;
  std::string latest_access_token;

  std::string catalog_id;
  std::string catalog_name;
  std::string catalog_display_name;
  std::vector<Plan> plans;
  std::vector<ResourceGroup> resource_groups;
  std::vector<InstanceRecord> instances;
  std::string crn_service_name = "krest";

  std::string registry_service;
  std::vector<Repository> repositories;
  std::map<std::string, std::set<std::string>> registry_tokens;  // token -> repositories

  int create_status = 202;
  int delete_status = 200;
  int update_answers_200 = 0;
  int page_size = 100;
  std::string base_url;  // where the emulator listens, for links it hands out

  // New tokens, remembered as issued. Access tokens are unsigned JWT-shaped
  // texts whose payload carries the user and the account, as the host expects.
  std::string IssueAccessToken();
  std::string IssueRefreshToken();

  InstanceRecord* FindInstance(const std::string& id_or_crn);
  InstanceRecord* FindInstanceByCrn(const std::string& crn);
  const Plan* FindPlan(const std::string& id) const;
  const Repository* FindRepository(const std::string& name) const;

  Json ToJson() const;
};

// Reads a fixture; an empty text selects the default fixture compiled into the library.
sdk::Result<PlatformState> LoadPlatformState(const std::string& fixture_json);

// The resource controller's view of one instance.
Json InstanceJson(const PlatformState& state, const InstanceRecord& instance);

}  // namespace emulator
