// Helpers for the end-to-end suites of the run path, the metadata answer and
// the languages: files and modes, the catalogs read from the source tree, the
// expected metadata document, the stand-in's help and the failure block.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/e2e/support/plugin_run.h"

namespace krest::e2e {

using OrderedJson = nlohmann::ordered_json;

std::string ReadText(const std::string& path);
bool WriteText(const std::string& path, const std::string& content);
// Permission bits of `path`, or -1 when there is no such entry.
int FileMode(const std::string& path);
// Parses keeping member order; a discarded value when `text` is not JSON.
OrderedJson ParseOrdered(const std::string& text);
// The compact form the plugin writes: like dump(), with "<", ">" and "&"
// written as \u003c, \u003e and \u0026.
std::string CompactJson(const OrderedJson& value);

// The host and plugin configuration of a platform's run.
std::string HostConfigPath(const Platform& platform);
std::string PluginConfigPath(const Platform& platform);
OrderedJson ReadHostConfig(const Platform& platform);
void WriteHostConfig(const Platform& platform, const OrderedJson& config);
// Reads the host configuration, lets `change` edit it and writes it back.
void EditHostConfig(const Platform& platform, const std::function<void(OrderedJson&)>& change);

// A message text by identifier: the plugin's catalog file ("de-DE") or the
// host-integration library's ("fr_FR"), both read from $KREST_SOURCE_DIR.
using TextOf = std::function<std::string(const std::string& id)>;
TextOf PluginCatalog(const std::string& name);
TextOf HostCatalog(const std::string& name);
// Replaces each {{.name}} of `text` by its value.
std::string Fill(std::string text, const std::map<std::string, std::string>& values);

// The metadata document the plugin sends for a locale whose plugin catalog is
// `catalog` ("de-DE"): a reviewed golden file under tests/e2e/golden/metadata.
std::string MetadataGoldenPath(const std::string& catalog);
OrderedJson ExpectedMetadata(const std::string& catalog);

// What `arvctl krest help COMMAND` of the stand-in prints for the platform's
// host configuration (its locale decides the language).
std::string StandInHelp(const Platform& platform, const std::string& command);

// A failure report on standard error: the translated "FAILED" word on its own
// line, the message and a line end, then an empty line.
std::string FailedBlock(const std::string& failed, const std::string& message);

}  // namespace krest::e2e
