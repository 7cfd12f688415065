/*
 * Builds two fixed instances and a variant with a given name and ID, in the emulator's fixture
 * form, together with the exact text expected for them as a table, as a coloured table and as
 * JSON. Each fixture value has its expected rendering elsewhere in this file, so a change to
 * WebInstance or VaultInstance needs a matching change to its Rows and Json text. Table lines pad
 * the label to a fixed width and put three spaces before and after the value. The JSON helpers
 * splice the CRN constants into raw strings and indent them for embedding.
 */
#include "tests/e2e/support/sample_instances.h"

namespace krest::e2e {

namespace {

// These plan IDs appear again as resource_plan_id in WebJson and VaultJson, so both places must
// change together.
const char* kStandardPlan = "3b13a9a0-d9cc-46c7-a202-5b7075254915";
const char* kFreePlan = "5f2c9d71-08ab-4c3e-9a62-d47e1b0c8f93";

// The first line is left as is because the caller positions it; with indent 2, "{\n  \"a\"\n}"
// becomes "{\n    \"a\"\n  }".
std::string IndentAfterFirst(const std::string& text, int indent) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '\n') out += std::string(indent, ' ');
  }
  return out;
}

}  // namespace

// Sizes are in bytes and pair with WebRows: boot 107374182400 shows as "100 GiB", data 53687091200
// as "50 GiB", memory 17179869184 as "16384 MiB", and storage is boot plus data.
nlohmann::json WebInstance() {
  return {
      {"crn", kWebCrn},
      {"name", "web"},
      {"region_id", "eu-de-1"},
      {"state", "active"},
      {"resource_plan_id", kStandardPlan},
      {"last_operation", {{"type", "create"}, {"state", "succeeded"}, {"description", "x"}}},
      {"tags", {"env:prod", "team:web"}},
      {"details",
       {{"image", "linux-22.04"},
        {"memory", 17179869184},
        {"name", "web"},
        {"cpu", 4},
        {"publicKey", "SHA256:abc"},
        {"storage", {{"size", 161061273600}, {"boot", 107374182400}, {"data", 53687091200}}},
        {"plan", "Standard"},
        {"type", "linux-22.04"},
        {"freeTimeLeft", 0},
        {"status", "running"},
        {"network",
         {{"public_ip", "198.51.100.23"}, {"private_ip", "10.240.64.5"}, {"outbound_only", false}}},
        {"updatedAt", 1716890400000},
        {"createdAt", 1710151200000}}}};
}

// The expected output pairs these fields as follows: an empty public_ip with outbound_only true
// becomes " (outbound only)", the empty publicKey has no fingerprint row, updatedAt 0 becomes "-",
// type byoi adds an image name row, and the environment rows are sorted by name, with API_MODE
// first.
nlohmann::json VaultInstance() {
  return {
      {"crn", kVaultCrn},
      {"name", "vault"},
      {"region_id", "jp-tok-1"},
      {"state", "active"},
      {"resource_plan_id", kFreePlan},
      {"last_operation", {{"type", "update"}, {"state", "succeeded"}}},
      {"tags", nlohmann::json::array()},
      {"details",
       {{"image", "registry.example/api:1.15"},
        {"memory", 4294967296},
        {"name", "vault"},
        {"cpu", 2},
        {"publicKey", ""},
        {"storage", {{"size", 37580963840}, {"boot", 26843545600}, {"data", 10737418240}}},
        {"plan", "Starter"},
        {"type", "byoi"},
        {"freeTimeLeft", 19},
        {"status", "running"},
        {"network", {{"public_ip", ""}, {"private_ip", "10.244.128.4"}, {"outbound_only", true}}},
        {"environment", {{"CLUSTER", "jp"}, {"API_MODE", "strict"}}},
        {"updatedAt", 0},
        {"createdAt", 1698310800000}}}};
}

std::string PlainCrn(const std::string& id) {
  // Uses the same account path and eu-de-1 region as kWebCrn, so PlainCrn(kWebId) equals kWebCrn.
  return "crn:v1:arvenna:public:krest:eu-de-1:a/6163378c06af1a7b2945a4157604728c:" + id + "::";
}

nlohmann::json PlainInstance(const std::string& name, const std::string& id) {
  // Starting from WebInstance keeps every other field, region included, the same as it; the name
  // is set both at the top level and in details.
  nlohmann::json i = WebInstance();
  i["crn"] = PlainCrn(id);
  i["name"] = name;
  i["tags"] = nlohmann::json::array();
  i["details"]["name"] = name;
  return i;
}

std::string Line(const std::string& label, const std::string& value, int width) {
  // The label must not be longer than width; Line("CRN", "x") gives "CRN", 19 spaces, then "   x
  // \n".
  return label + std::string(width - label.size(), ' ') + "   " + value + "   \n";
}

// The same text as Line("", "", width): width cells plus the six separator spaces.
std::string Heading(int width) { return std::string(width + 6, ' ') + "\n"; }

std::string ColorLine(const std::string& label, const std::string& value, int width) {
  // Padding counts only the label's characters, so the escape codes around it do not shrink the
  // column.
  return "\x1b[36;1m" + label + "\x1b[0m" + std::string(width - label.size(), ' ') + "   " + value +
         "   \n";
}

std::string ColorHeading(int width) {
  return "\x1b[1m\x1b[0m" + std::string(width, ' ') + "   " + "\x1b[1m\x1b[0m" + "   \n";
}

std::string WebRows() {
  return Line("Name", "web") + Line("CRN", kWebCrn) + Line("Location", "eu-de-1") +
         Line("Cloud tags", "env:prod, team:web") + Line("Cloud state", "active") +
         Line("Server status", "running") + Line("Plan", "Standard") +
         Line("Public IP address", "198.51.100.23") + Line("Internal IP address", "10.240.64.5") +
         Line("Boot disk", "100 GiB") + Line("Data disk", "50 GiB") + Line("Memory", "16384 MiB") +
         Line("Processors", "4 vCPUs") + Line("Image type", "arvenna-provided") +
         Line("Image OS", "linux-22.04") + Line("Public key fingerprint", "SHA256:abc") +
         Line("Last operation", "create succeeded") +
         Line("Last image update", "2024-05-28 10:00") + Line("Created", "2024-03-11") +
         Line("", "") + Line("", "");
}

std::string WebRowsColored() {
  return ColorLine("Name", "web") + ColorLine("CRN", kWebCrn) + ColorLine("Location", "eu-de-1") +
         ColorLine("Cloud tags", "env:prod, team:web") + ColorLine("Cloud state", "active") +
         ColorLine("Server status", "running") + ColorLine("Plan", "Standard") +
         ColorLine("Public IP address", "198.51.100.23") +
         ColorLine("Internal IP address", "10.240.64.5") + ColorLine("Boot disk", "100 GiB") +
         ColorLine("Data disk", "50 GiB") + ColorLine("Memory", "16384 MiB") +
         ColorLine("Processors", "4 vCPUs") + ColorLine("Image type", "arvenna-provided") +
         ColorLine("Image OS", "linux-22.04") + ColorLine("Public key fingerprint", "SHA256:abc") +
         ColorLine("Last operation", "create succeeded") +
         ColorLine("Last image update", "2024-05-28 10:00") + ColorLine("Created", "2024-03-11") +
         ColorLine("", "") + ColorLine("", "");
}

std::string VaultRows(int width) {
  // The 18-space label continues the Environment row, so CLUSTER=jp lands on the next line in the
  // value column, padded to width like any other label.
  const std::string blank(18, ' ');
  return Line("Name", "vault", width) + Line("CRN", kVaultCrn, width) +
         Line("Location", "jp-tok-1", width) + Line("Cloud tags", "", width) +
         Line("Cloud state", "active", width) + Line("Server status", "running", width) +
         Line("Plan", "Starter", width) + Line("Public IP address", " (outbound only)", width) +
         Line("Internal IP address", "10.244.128.4", width) + Line("Boot disk", "25 GiB", width) +
         Line("Data disk", "10 GiB", width) + Line("Memory", "4096 MiB", width) +
         Line("Processors", "2 vCPUs", width) + Line("Image type", "self-provided", width) +
         Line("Image OS", "self-defined", width) +
         Line("Image name", "registry.example/api:1.15", width) +
         Line("Environment", "API_MODE=strict", width) + Line(blank, "CLUSTER=jp", width) +
         Line("Last operation", "update succeeded", width) + Line("Last image update", "-", width) +
         Line("Created", "2023-10-26", width) + Line("", "", width) + Line("", "", width);
}

std::string WebJson(int indent) {
  // kWebCrn is joined between two raw strings, so it ends up quoted in place within one JSON text.
  return IndentAfterFirst(R"({
  "name": "web",
  "crn": ")" + kWebCrn + R"(",
  "region_id": "eu-de-1",
  "tags": [
    "env:prod",
    "team:web"
  ],
  "state": "active",
  "status": "running",
  "resource_plan_title": "Standard",
  "resource_plan_id": "3b13a9a0-d9cc-46c7-a202-5b7075254915",
  "public_ip": "198.51.100.23",
  "internal_ip": "10.240.64.5",
  "outbound_only": false,
  "storage": 161061273600,
  "bootDisk": 107374182400,
  "dataDisk": 53687091200,
  "memory": 17179869184,
  "vcpu": 4,
  "image_type": "arvenna-provided",
  "image_os": "linux-22.04",
  "public_key_fingerprint": "SHA256:abc",
  "environment": null,
  "last_operation": "create succeeded",
  "updated": "2024-05-28 10:00",
  "created": "2024-03-11"
})",
                          indent);
}

std::string VaultJson(int indent) {
  // Unlike WebJson, this text has image_name and free_time_left, and environment is an object
  // rather than null.
  return IndentAfterFirst(R"({
  "name": "vault",
  "crn": ")" + kVaultCrn + R"(",
  "region_id": "jp-tok-1",
  "tags": [],
  "state": "active",
  "status": "running",
  "resource_plan_title": "Starter",
  "resource_plan_id": "5f2c9d71-08ab-4c3e-9a62-d47e1b0c8f93",
  "public_ip": "",
  "internal_ip": "10.244.128.4",
  "outbound_only": true,
  "storage": 37580963840,
  "bootDisk": 26843545600,
  "dataDisk": 10737418240,
  "memory": 4294967296,
  "vcpu": 2,
  "image_type": "self-provided",
  "image_os": "self-defined",
  "image_name": "registry.example/api:1.15",
  "free_time_left": 19,
  "environment": {
    "API_MODE": "strict",
    "CLUSTER": "jp"
  },
  "last_operation": "update succeeded",
  "updated": "-",
  "created": "2023-10-26"
})",
                          indent);
}

}  // namespace krest::e2e
