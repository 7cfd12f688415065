/*
 * Encodes instance-create and instance-update bodies as compact JSON text. Both build a JSON
 * object, put the shared parameters in through PutParameters and pass it to Finish. After
 * encoding, Finish swaps a marker string for the raw registration definition, so that text reaches
 * the body without being quoted as a string.
 */
#include "plugin/models/request_bodies.h"

#include "plugin/models/decode.h"

namespace krest::models {

namespace {

// Stands in for the registration definition while the rest of the body is
// encoded; it cannot occur in an encoded text because of its control bytes.
constexpr const char* kRawMarker = "\x01raw-registration-definition\x02";

// The raw text without white space between tokens and with "<", ">" and "&"
// escaped as in every other string; strings are copied as they stand.
std::string CompactRaw(const std::string& raw) {
  std::string out;
  bool in_string = false;
  bool escaped = false;
  // Scans byte by byte, tracking whether it is inside a string and whether the previous byte was a
  // backslash, so white space is dropped only between tokens; for example { "a b" : 1 } becomes
  // {"a b":1}.
  for (std::size_t i = 0; i < raw.size(); ++i) {
    char c = raw[i];
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      continue;
    } else if (c == '"') {
      in_string = true;
    }
    out += c;
  }
  return sdk::json::EscapeHtml(out);
}

void PutParameters(Json& j, const std::string& ssh, const std::string& image_tag,
                   const std::string& registration_definition, bool is_cli_request,
                   const std::optional<std::map<std::string, std::string>>& env) {
  if (!ssh.empty()) j["sshPublicKey"] = ssh;
  if (!image_tag.empty()) j["imageTag"] = image_tag;
  // Only the marker is stored here; Finish later replaces its encoded form with the compacted raw
  // text.
  if (!registration_definition.empty()) j["registrationDefinition"] = kRawMarker;
  j["isCLIRequest"] = is_cli_request;
  // std::map iterates in ascending key order already.
  j["environment"] = env ? Json(*env) : Json(nullptr);
}

sdk::Result<std::string> Finish(const Json& j, const std::string& registration_definition) {
  std::string text = sdk::json::Encode(j);
  if (registration_definition.empty()) return text;
  // The raw text is parsed only to check it; an invalid definition becomes a JsonEncodeError and
  // no body is produced.
  if (auto parsed = sdk::json::Parse(registration_definition); !parsed.ok()) {
    return sdk::Error("the registration definition is " + parsed.error().message(),
                      "JsonEncodeError");
  }
  // The marker is looked up in its encoded form, with quotes and escaped control bytes, since that
  // is how it appears in the text.
  const std::string marker = sdk::json::Encode(Json(kRawMarker));
  std::size_t at = text.find(marker);
  if (at != std::string::npos) text.replace(at, marker.size(), CompactRaw(registration_definition));
  return text;
}

}  // namespace

sdk::Result<std::string> EncodeBody(const CreateRequestBody& body) {
  Json j = Json::object();
  j["name"] = body.Name;
  j["target"] = body.Target;
  j["resource_group"] = body.ResourceGroup;
  j["resource_plan_id"] = body.Plan;
  j["tags"] = body.Tags ? Json(*body.Tags) : Json(nullptr);
  const Parameters& p = body.Parameters;
  Json params = Json::object();
  PutParameters(params, p.SSHPublicKey, p.ImageTag, p.RegistrationDefinition, p.IsCLIRequest,
                p.Env);
  // outboundOnly is written only in create bodies, and number only in update bodies.
  params["outboundOnly"] = p.IsOutboundOnly;
  j["parameters"] = std::move(params);
  return Finish(j, p.RegistrationDefinition);
}

sdk::Result<std::string> EncodeBody(const UpdateRequestBody& body) {
  Json j = Json::object();
  j["name"] = body.Name;
  const UpdateParameters& p = body.Parameters;
  Json params = Json::object();
  PutParameters(params, p.SSHPublicKey, p.ImageTag, p.RegistrationDefinition, p.IsCLIRequest,
                p.Env);
  params["number"] = p.RandomNumber;
  j["parameters"] = std::move(params);
  return Finish(j, p.RegistrationDefinition);
}

}  // namespace krest::models
