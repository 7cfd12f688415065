// Instances for the end-to-end suites, in the emulator's fixture form, and the
// pieces of the output they are expected to produce.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace krest::e2e {

inline const std::string kWebCrn =
    "crn:v1:arvenna:public:krest:eu-de-1:a/6163378c06af1a7b2945a4157604728c:"
    "a2519c94-e7d7-4cc4-bb69-84b851796fc7::";
inline const std::string kWebId = "a2519c94-e7d7-4cc4-bb69-84b851796fc7";
inline const std::string kVaultCrn =
    "crn:v1:arvenna:public:krest:jp-tok-1:a/6163378c06af1a7b2945a4157604728c:"
    "b1c17e63-f52a-46ba-a527-e4cc0e1e79c4::";
inline const std::string kVaultId = "b1c17e63-f52a-46ba-a527-e4cc0e1e79c4";

// A platform-provided image on the standard plan, with two tags.
nlohmann::json WebInstance();
// A self-provided image on the free plan, outbound only, with two environment
// settings and no tags.
nlohmann::json VaultInstance();
// An instance of the service with the given name and instance ID, platform
// image, no tags.
nlohmann::json PlainInstance(const std::string& name, const std::string& id);
std::string PlainCrn(const std::string& id);

// A line of the two-column instance table with colours off, the first column
// `width` cells wide; Heading is the line of the two empty headings.
std::string Line(const std::string& label, const std::string& value, int width = 22);
std::string Heading(int width = 22);
// The same with colours on.
std::string ColorLine(const std::string& label, const std::string& value, int width = 22);
std::string ColorHeading(int width = 22);

// The table rows of WebInstance and VaultInstance, the two empty rows included.
std::string WebRows();
// Without a public key row the first column of VaultRows alone is 19 cells wide.
std::string VaultRows(int width = 22);
std::string WebRowsColored();

// The JSON views of WebInstance and VaultInstance as PrintJSON writes them,
// each line preceded by `indent` spaces after the first.
std::string WebJson(int indent = 0);
std::string VaultJson(int indent = 0);

}  // namespace krest::e2e
