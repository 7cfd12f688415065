// How instance-create turns what the user typed as PLAN and LOCATION into a
// plan ID and a location ID of the service's catalog entry, and what it offers
// when they fit nothing. Plans without locations can be neither matched nor
// offered: nothing could be created with them.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "plugin/i18n/translator.h"
#include "plugin/models/catalog.h"

namespace krest {

struct PlanMatch {
  // The names of the plans walked, in catalog order: every plan with
  // locations when none matched, the choices of the plan prompt.
  std::vector<std::string> names;
  std::map<std::string, std::string> idByName;
  std::map<std::string, std::vector<std::string>> locationsByName;
  // The matching plan; both empty when none matched.
  std::string id;
  std::string name;
};

// The first plan with locations whose ID equals `plan` exactly, or whose name
// or English display name equals it ignoring letter case.
PlanMatch MatchPlan(const models::KrestCatalog& catalog, const std::string& plan);

// Equal after Unicode case folding ("STRASSE" and "straße" are equal). Text
// that is not valid UTF-8 is compared byte-wise.
bool EqualFold(const std::string& a, const std::string& b);

// One choice per location: its ID, a space and its translated display name,
// or the ID alone when the catalog has no display name for it.
std::vector<std::string> LocationChoices(const std::vector<std::string>& locations,
                                         const Translator& tr);

// The location ID of a chosen (or preset) entry: its text up to the first
// white space.
std::string LocationOfChoice(const std::string& choice);

}  // namespace krest
