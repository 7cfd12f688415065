// Turns what the user typed (a CRN, an instance name, or nothing) into one
// instance of the listing. A CRN match beats any name match; a name shared by
// several instances is ambiguous; without an identifier the user picks from a
// numbered list.
#pragma once

#include <string>
#include <vector>

#include "plugin/i18n/translator.h"
#include "plugin/models/instance.h"
#include "sdk/base/result.h"
#include "sdk/crn/crn.h"
#include "sdk/terminal/ui.h"

namespace krest {

// The kind of the error GetNameAndCRN returns when there is nothing to choose
// from; its text is the translation of noInstancesToDisplay.
inline constexpr const char* kNoInstancesToDisplay = "NoInstancesToDisplay";

struct Name2CRNs {
  std::string vsName;
  std::vector<std::string> crns;
};

struct ValidatedCRN {
  std::string crnString;
  sdk::crn::CRN crn;
};

struct NameAndCRN {
  std::string vsName;
  std::string crnString;
  sdk::crn::CRN crn;
};

// The instance whose CRN is the identifier, else every instance whose name is
// the identifier (exact, case-sensitive); invalidIdentifierProvided when none.
sdk::Result<Name2CRNs> GetName2CRNmappings(const std::vector<models::Instance>& resources,
                                           const std::string& identifier, const Translator& tr);

// err0 when set; NameNotUnique for more than one CRN; otherwise the single
// CRN parsed, with the parser's error as it stands.
sdk::Result<ValidatedCRN> ValidateIdentifier(const std::string& vsName,
                                             const std::vector<std::string>& crns,
                                             const sdk::Status& err0, const Translator& tr);

// One instance out of `resources`, by identifier or, when it is empty, by a
// selection prompt on the UI.
sdk::Result<NameAndCRN> GetNameAndCRN(const std::vector<models::Instance>& resources,
                                      const std::string& identifier, const Translator& tr,
                                      sdk::terminal::UI& ui);

}  // namespace krest
