/*
 * Turns a plugin's metadata into the JSON object the host reads. The object is built member by
 * member: the name, two version records, the namespaces, the commands with their flags, the SDK
 * version and the completion switch. Fields the metadata records do not carry, such as aliases, a
 * command's alias, hidden and stage, are written as null, empty or false.
 */
#include "sdk/plugin/plugin.h"

namespace sdk::plugin {

namespace {

using sdk::json::Json;

// Each version becomes an object with exactly the members Major, Minor and Build, so {0, 4, 0}
// gives Major 0, Minor 4, Build 0.
Json VersionJson(const VersionType& v) {
  Json j = Json::object();
  j["Major"] = v.Major;
  j["Minor"] = v.Minor;
  j["Build"] = v.Build;
  return j;
}

}  // namespace

Json MetadataToJson(const PluginMetadata& metadata) {
  Json j = Json::object();
  j["Name"] = metadata.Name;
  j["Aliases"] = nullptr;
  j["Version"] = VersionJson(metadata.Version);
  j["MinCliVersion"] = VersionJson(metadata.MinCliVersion);
  Json namespaces = Json::array();
  for (const auto& ns : metadata.Namespaces) {
    Json n = Json::object();
    n["ParentName"] = ns.ParentName;
    n["Name"] = ns.Name;
    n["Aliases"] = nullptr;
    n["Description"] = ns.Description;
    n["Stage"] = ns.Stage;
    namespaces.push_back(std::move(n));
  }
  j["Namespaces"] = std::move(namespaces);
  Json commands = Json::array();
  for (const auto& cmd : metadata.Commands) {
    Json c = Json::object();
    c["Namespace"] = cmd.Namespace;
    c["Name"] = cmd.Name;
    c["Alias"] = "";
    c["Aliases"] = nullptr;
    c["Description"] = cmd.Description;
    c["Usage"] = cmd.Usage;
    Json flags = Json::array();
    for (const auto& f : cmd.Flags) {
      Json fj = Json::object();
      fj["Name"] = f.Name;
      fj["Description"] = f.Description;
      fj["HasValue"] = f.HasValue;
      fj["Hidden"] = f.Hidden;
      flags.push_back(std::move(fj));
    }
    c["Flags"] = std::move(flags);
    // Command has no Hidden or Stage field, so every command is written visible with an empty
    // stage, while each flag keeps its own Hidden.
    c["Hidden"] = false;
    c["Stage"] = "";
    commands.push_back(std::move(c));
  }
  j["Commands"] = std::move(commands);
  j["SDKVersion"] = VersionJson(metadata.SDKVersion);
  j["DelegateBashCompletion"] = metadata.DelegateBashCompletion;
  return j;
}

}  // namespace sdk::plugin
