/*
 * Implements the resource controller's instance and resource-group endpoints over the shared
 * PlatformState. Listing walks the instances that are not removed in stored order, pages with
 * opaque start tokens and builds next_url from the caller's own query. Creation validates the
 * body, checks the plan's locations and the resource group, and appends a record whose backend
 * details come from the plan profile and request parameters. Get, update and delete find the
 * instance by id or CRN, answer 404 when it is unknown and 410 once removed, and change the record
 * in place. The status codes for create and delete, and a count of no-op update answers, come from
 * the state.
 */
#include "tools/emulator/resource_controller.h"

#include <algorithm>
#include <charconv>
#include <utility>
#include <vector>

namespace emulator {

namespace {

constexpr char kStartPrefix[] = "start:";

// Page tokens are opaque to clients: Base64url of the offset of the next page.
std::string StartToken(std::size_t offset) {
  // For example, offset 100 becomes the Base64url text of "start:100"; ParseStartToken reverses
  // this.
  return Base64Url(kStartPrefix + std::to_string(offset));
}

// The URL-safe alphabet is mapped back and the padding restored to a multiple of four, since
// tokens arrive unpadded. The tail after "start:" must be non-empty, all digits and fit size_t, so
// "start:" and "start:12x" both fail.
bool ParseStartToken(const std::string& token, std::size_t& offset) {
  std::string b64 = token;
  for (char& c : b64) {
    if (c == '-') c = '+';
    if (c == '_') c = '/';
  }
  while (b64.size() % 4 != 0) b64.push_back('=');
  std::string text;
  if (!Base64Decode(b64, text) || text.rfind(kStartPrefix, 0) != 0) return false;
  std::string_view digits = std::string_view(text).substr(sizeof kStartPrefix - 1);
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), offset);
  return ec == std::errc() && end == digits.data() + digits.size() && !digits.empty();
}

// The whole text must be a decimal int above zero: "0", "-3", "10a" and values beyond int all
// fail, each leading to a 400.
bool ParsePositive(const std::string& text, int& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size() && out > 0;
}

// The query of the next page: the same parameters in the same encoding, with
// the start token replaced.
std::string NextQuery(const std::string& raw_query, const std::string& token) {
  std::string out;
  // Pieces are copied verbatim so their encoding survives, and only the name is decoded to
  // recognise "start". So "limit=2&start=abc" with token T becomes "limit=2&start=T", and empty
  // pieces from "&&" vanish.
  for (const std::string& piece : Split(raw_query, '&')) {
    if (piece.empty()) continue;
    std::string name = PercentDecode(piece.substr(0, piece.find('=')), true);
    if (name == "start") continue;
    out += piece + "&";
  }
  return out + "start=" + token;
}

Answer BadRequest(const std::string& message) {
  return ControllerError(400, "RC-BadRequest", message);
}

Answer NotFound(const std::string& id) {
  return ControllerError(404, "RC-ResourceNotFound",
                         "The resource instance " + id + " could not be found.");
}

Answer Gone(const std::string& id) {
  return ControllerError(410, "RC-ResourceGone",
                         "The resource instance " + id + " has been deleted.");
}

// "SHA256:" and the unpadded Base64 digest of the key blob, as ssh tools show it.
std::string Fingerprint(const std::string& public_key) {
  std::vector<std::string> fields;
  for (const std::string& f : Split(public_key, ' ')) {
    if (!f.empty()) fields.push_back(f);
  }
  std::string blob;
  // The second field of "type blob comment" is decoded and hashed; with fewer than two fields, or
  // one that is not Base64, the whole text is hashed instead.
  if (fields.size() < 2 || !Base64Decode(fields[1], blob)) blob = public_key;
  std::string digest = Base64(Sha256(blob));
  while (!digest.empty() && digest.back() == '=') digest.pop_back();
  return "SHA256:" + digest;
}

// Each of the parts octets is 1 + byte % 250, so it always lies between 1 and 250, and each is
// appended to the prefix after a dot.
std::string RandomAddress(const char* prefix, int parts) {
  std::string bytes = RandomBytes(static_cast<std::size_t>(parts));
  std::string out = prefix;
  for (int i = 0; i < parts; ++i) {
    int v = 1 + static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]) % 250;
    out += "." + std::to_string(v);
  }
  return out;
}

// An empty array counts as a list of text, so "tags": [] is accepted.
bool IsTextList(const Json& value) {
  if (!value.is_array()) return false;
  return std::all_of(value.begin(), value.end(), [](const Json& v) { return v.is_string(); });
}

// Sizes come from the plan profile, with 0 for keys it lacks; storage size is boot + data, so boot
// 25 and data 100 give 125. A non-empty imageTag makes the instance self-provided: the tag becomes
// the image, any SSH key is ignored and an environment object is copied.
Json NewDetails(const PlatformState& state, const Plan& plan, const std::string& name,
                const Json& parameters) {
  const Json& p = plan.profile;
  std::int64_t now = NowMillis();
  std::int64_t boot = p.value("boot", std::int64_t{0});
  std::int64_t data = p.value("data", std::int64_t{0});
  std::string image_tag = parameters.value("imageTag", std::string());
  bool self_provided = !image_tag.empty();
  bool outbound_only = parameters.value("outboundOnly", false);
  std::string ssh_key = parameters.value("sshPublicKey", std::string());
  Json d;
  d["image"] = self_provided ? image_tag : std::string("linux-22.04");
  d["memory"] = p.value("memory", std::int64_t{0});
  d["name"] = name;
  d["cpu"] = p.value("cpu", 0);
  d["publicKey"] = self_provided || ssh_key.empty() ? std::string() : Fingerprint(ssh_key);
  d["storage"] = {{"size", boot + data}, {"boot", boot}, {"data", data}};
  d["plan"] = plan.display_name;
  d["type"] = self_provided ? "self-provided" : "linux-22.04";
  d["freeTimeLeft"] = p.value("free_time_left", 0);
  // Only a configured create status of 200 starts the backend as running; the public address is
  // left empty for outbound-only instances.
  d["status"] = state.create_status == 200 ? "running" : "provisioning";
  d["network"] = {{"public_ip", outbound_only ? std::string() : RandomAddress("198.51.100", 1)},
                  {"private_ip", RandomAddress("10.240", 2)},
                  {"outbound_only", outbound_only}};
  if (self_provided) {
    const Json env = parameters.value("environment", Json());
    d["environment"] = env.is_object() ? env : Json::object();
  }
  d["updatedAt"] = now;
  d["createdAt"] = now;
  return d;
}

}  // namespace

// Every controller error carries its status, code and message plus a fresh UUID as transaction id.
Answer ControllerError(int status, const std::string& code, const std::string& message) {
  Json body = {{"message", message},
               {"status_code", status},
               {"error_code", code},
               {"transaction_id", NewUuid()}};
  return JsonAnswer(status, body);
}

// Offset comes from the start token and page size from limit, or from state.page_size when limit
// is absent.
Answer ListInstances(PlatformState& state, const Call& call) {
  std::size_t offset = 0;
  if (call.HasParam("start") && !ParseStartToken(call.Param("start"), offset)) {
    return BadRequest("The start parameter is not valid.");
  }
  int page_size = state.page_size;
  if (call.HasParam("limit") && !ParsePositive(call.Param("limit"), page_size)) {
    return BadRequest("The limit parameter must be a positive integer.");
  }
  std::vector<const InstanceRecord*> matching;
  for (const InstanceRecord& i : state.instances) {
    if (i.removed) continue;
    if (call.HasParam("resource_id") && call.Param("resource_id") != i.resource_id) continue;
    // Any type other than "service_instance" filters out every instance, giving an empty page.
    if (call.HasParam("type") && call.Param("type") != "service_instance") continue;
    matching.push_back(&i);
  }
  Json resources = Json::array();
  // With 5 matches and limit 2, start 0 gives rows 0 and 1 and a next_url starting at 2. Start 4
  // gives one row and a null next_url. An offset past the end gives no rows and a null next_url.
  std::size_t end = std::min(matching.size(), offset + static_cast<std::size_t>(page_size));
  for (std::size_t k = offset; k < end; ++k) resources.push_back(InstanceJson(state, *matching[k]));
  Json body;
  body["rows_count"] = resources.size();
  body["next_url"] =
      end < matching.size()
          ? Json("/v2/resource_instances?" + NextQuery(call.raw_query, StartToken(end)))
          : Json();
  body["resources"] = std::move(resources);
  return JsonAnswer(200, body);
}

Answer GetInstance(PlatformState& state, const std::string& id) {
  InstanceRecord* i = state.FindInstance(id);
  if (i == nullptr) return NotFound(id);
  if (i->removed) return Gone(id);
  return JsonAnswer(200, InstanceJson(state, *i));
}

Answer CreateInstance(PlatformState& state, const Call& call) {
  // Parsing without exceptions marks bad JSON as discarded, which is turned into a 400 rather than
  // a throw.
  Json body = Json::parse(call.body, nullptr, false);
  if (body.is_discarded() || !body.is_object())
    return BadRequest("The request body must be a JSON object.");
  const Json name = body.value("name", Json());
  const Json target = body.value("target", Json());
  const Json plan_id = body.value("resource_plan_id", Json());
  const Json group = body.value("resource_group", Json());
  const Json tags = body.value("tags", Json());
  const Json parameters = body.value("parameters", Json());
  if (!name.is_string() || name.get<std::string>().empty())
    return BadRequest("The name of the instance is required.");
  if (!target.is_string()) return BadRequest("The target location is required.");
  if (!plan_id.is_string()) return BadRequest("The resource plan ID is required.");
  if (!group.is_null() && !group.is_string())
    return BadRequest("The resource group must be a string.");
  if (!tags.is_null() && !IsTextList(tags)) return BadRequest("Tags must be a list of strings.");
  if (!parameters.is_null() && !parameters.is_object())
    return BadRequest("The parameters must be a JSON object.");

  const Plan* plan = state.FindPlan(plan_id.get<std::string>());
  if (plan == nullptr)
    return BadRequest("The resource plan " + plan_id.get<std::string>() + " does not exist.");
  // A plan without geo_tags can never be created, whatever the target.
  const auto& locations = plan->geo_tags;
  if (!locations || std::find(locations->begin(), locations->end(), target.get<std::string>()) ==
                        locations->end()) {
    return BadRequest("The plan " + plan->name + " is not available in the location " +
                      target.get<std::string>() + ".");
  }
  // An absent group selects the default one; when several groups match, the last one wins.
  std::string group_id;
  for (const ResourceGroup& g : state.resource_groups) {
    if (group.is_null() ? g.is_default : g.id == group.get<std::string>()) group_id = g.id;
  }
  if (group_id.empty()) return BadRequest("The resource group does not exist in the account.");

  InstanceRecord r;
  r.id = NewUuid();
  r.crn = "crn:v1:arvenna:public:" + state.crn_service_name + ":" + target.get<std::string>() +
          ":a/" + state.account_guid + ":" + r.id + "::";
  r.name = name.get<std::string>();
  r.region_id = target.get<std::string>();
  r.resource_plan_id = plan->id;
  r.resource_group_id = group_id;
  r.resource_id = state.catalog_id;
  r.created_at = r.updated_at = Rfc3339(NowSeconds());
  if (tags.is_array()) r.tags = tags.get<std::vector<std::string>>();
  r.details =
      NewDetails(state, *plan, r.name, parameters.is_object() ? parameters : Json::object());
  // A create status of 200 finishes synchronously as active. Any other configured status leaves
  // the instance provisioning with an asynchronous operation, and that status is what the client
  // receives.
  if (state.create_status == 200) {
    r.state = "active";
    r.last_operation = {{"type", "create"},
                        {"state", "succeeded"},
                        {"async", false},
                        {"description", "Completed create instance operation"}};
  } else {
    r.state = "provisioning";
    r.last_operation = {{"type", "create"},
                        {"state", "in progress"},
                        {"async", true},
                        {"description", "Started create instance operation"}};
  }
  // push_back may reallocate the vector and invalidate earlier record pointers, so the answer is
  // built from back().
  state.instances.push_back(std::move(r));
  return JsonAnswer(state.create_status, InstanceJson(state, state.instances.back()));
}

// The instance is looked up before the body is parsed, so an unknown id answers 404 even with a
// malformed body.
Answer UpdateInstance(PlatformState& state, const Call& call, const std::string& id) {
  InstanceRecord* i = state.FindInstance(id);
  if (i == nullptr) return NotFound(id);
  if (i->removed) return Gone(id);
  Json body = Json::parse(call.body, nullptr, false);
  if (body.is_discarded() || !body.is_object())
    return BadRequest("The request body must be a JSON object.");
  const Json name = body.value("name", Json());
  const Json parameters = body.value("parameters", Json());
  if (!name.is_null() && !name.is_string()) return BadRequest("The name must be a string.");
  if (!parameters.is_null() && !parameters.is_object())
    return BadRequest("The parameters must be a JSON object.");
  const Json number = parameters.is_object() ? parameters.value("number", Json()) : Json();
  if (!number.is_null() && !number.is_number_integer())
    return BadRequest("The parameter number must be an integer.");

  // The counter is checked only after validation, so an invalid body still gets its 400 without
  // using up one of these answers.
  if (state.update_answers_200 > 0) {
    // Configured "nothing to do" answers: the instance stays as it is.
    --state.update_answers_200;
    return JsonAnswer(200, InstanceJson(state, *i));
  }

  // An empty name leaves the current one, and number is stored only when it is an integer.
  if (name.is_string() && !name.get<std::string>().empty()) i->name = name.get<std::string>();
  if (number.is_number_integer()) i->last_update_number = number.get<std::int64_t>();
  // When the backend has no details record, only the name, number, timestamp and last operation
  // change.
  if (i->details.is_object() && parameters.is_object()) {
    Json& d = i->details;
    std::string tag = parameters.value("imageTag", std::string());
    if (!tag.empty()) {
      std::string image = d.value("image", std::string());
      // A tag is present only when the last colon follows the last slash: "repo/app:1" with tag
      // "2" becomes "repo/app:2". "host:5000/app" has no tag, so the image becomes just "2".
      std::size_t colon = image.rfind(':');
      std::size_t slash = image.rfind('/');
      bool has_tag = colon != std::string::npos && (slash == std::string::npos || colon > slash);
      d["image"] = has_tag ? image.substr(0, colon + 1) + tag : tag;
    }
    const Json env = parameters.value("environment", Json());
    if (env.is_object()) d["environment"] = env;
    std::string ssh_key = parameters.value("sshPublicKey", std::string());
    // Unlike creation, an SSH key is fingerprinted here even for a self-provided image.
    if (!ssh_key.empty()) d["publicKey"] = Fingerprint(ssh_key);
    d["updatedAt"] = NowMillis();
  }
  i->updated_at = Rfc3339(NowSeconds());
  // Every real update reports an asynchronous operation in progress and answers 202.
  i->last_operation = {{"type", "update"},
                       {"state", "in progress"},
                       {"async", true},
                       {"description", "Started update instance operation"}};
  return JsonAnswer(202, InstanceJson(state, *i));
}

Answer DeleteInstance(PlatformState& state, const std::string& id) {
  InstanceRecord* i = state.FindInstance(id);
  if (i == nullptr) return NotFound(id);
  if (i->removed) return Gone(id);
  // The record is kept and only marked removed, so later get, update and delete calls answer 410
  // instead of 404.
  i->removed = true;
  i->state = "removed";
  i->updated_at = Rfc3339(NowSeconds());
  // A delete status of 202 reports an asynchronous operation in progress; any other status reports
  // it as succeeded.
  i->last_operation = {{"type", "delete"},
                       {"state", state.delete_status == 202 ? "in progress" : "succeeded"},
                       {"async", state.delete_status == 202},
                       {"description", "Delete instance operation"}};
  // A configured 204 answers with no body; other statuses return the removed instance.
  if (state.delete_status == 204) return EmptyAnswer(204);
  return JsonAnswer(state.delete_status, InstanceJson(state, *i));
}

Answer ListResourceGroups(PlatformState& state, const Call& call) {
  if (!call.HasParam("account_id")) return BadRequest("The account_id parameter is required.");
  Json resources = Json::array();
  // Another account's id is not an error: it answers 200 with an empty list.
  if (call.Param("account_id") == state.account_guid) {
    for (const ResourceGroup& g : state.resource_groups) {
      resources.push_back({{"id", g.id},
                           {"crn", "crn:v1:arvenna:public:resource-controller::a/" +
                                       state.account_guid + "::resource-group:" + g.id},
                           {"account_id", state.account_guid},
                           {"name", g.name},
                           {"state", "ACTIVE"},
                           {"default", g.is_default}});
    }
  }
  return JsonAnswer(200, Json{{"resources", resources}});
}

}  // namespace emulator
