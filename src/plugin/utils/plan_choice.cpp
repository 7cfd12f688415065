/*
 * Matches the user's plan text against the catalog's plans and turns location IDs into prompt
 * entries and back. MatchPlan records every plan with locations that it walks, then stops at the
 * first one whose ID equals the text, or whose name or English display name equals it after case
 * folding by EqualFold.
 */
#include "plugin/utils/plan_choice.h"

#include <utf8proc.h>

#include <cstdlib>
#include <memory>
#include <optional>

namespace krest {

namespace {

struct FreeDeleter {
  void operator()(utf8proc_uint8_t* p) const { std::free(p); }
};

// utf8proc_map allocates the folded text with malloc. Holding it before the error test frees it on
// both paths, and a negative count marks input that is not valid UTF-8.
std::optional<std::string> CaseFold(const std::string& text) {
  utf8proc_uint8_t* raw = nullptr;
  utf8proc_ssize_t n =
      utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                   static_cast<utf8proc_ssize_t>(text.size()), &raw, UTF8PROC_CASEFOLD);
  std::unique_ptr<utf8proc_uint8_t, FreeDeleter> folded(raw);
  if (n < 0) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(folded.get()), static_cast<std::size_t>(n));
}

}  // namespace

bool EqualFold(const std::string& a, const std::string& b) {
  if (a == b) return true;
  auto fa = CaseFold(a);
  auto fb = CaseFold(b);
  return fa && fb && *fa == *fb;
}

PlanMatch MatchPlan(const models::KrestCatalog& catalog, const std::string& plan) {
  PlanMatch match;
  for (const models::Plan& p : catalog.Plans) {
    if (p.Locations.empty()) continue;
    match.locationsByName[p.Name] = p.Locations;
    match.idByName[p.Name] = p.ID;
    match.names.push_back(p.Name);
    if (p.ID == plan || EqualFold(p.Name, plan) ||
        EqualFold(p.Overview.English.DisplayName, plan)) {
      match.id = p.ID;
      match.name = p.Name;
      break;
    }
  }
  return match;
}

std::vector<std::string> LocationChoices(const std::vector<std::string>& locations,
                                         const Translator& tr) {
  std::vector<std::string> choices;
  choices.reserve(locations.size());
  for (const std::string& id : locations) {
    std::string display = tr.Tr(id);
    choices.push_back(display.empty() ? id : id + " " + display);
  }
  return choices;
}

// With no white space, npos makes substr keep the whole entry, so a preset bare ID such as "tok1"
// passes through unchanged.
std::string LocationOfChoice(const std::string& choice) {
  return choice.substr(0, choice.find_first_of(" \t\r\n\v\f"));
}

}  // namespace krest
