/*
 * Resolves one instance from the listing. GetName2CRNmappings matches the identifier against CRNs
 * and names. ValidateIdentifier rejects ambiguity and parses the CRN. GetNameAndCRN ties the two
 * together or, without an identifier, prompts with one "name - CRN" line per instance.
 */
#include "plugin/utils/identifier.h"

#include <algorithm>

namespace krest {

sdk::Result<Name2CRNs> GetName2CRNmappings(const std::vector<models::Instance>& resources,
                                           const std::string& identifier, const Translator& tr) {
  Name2CRNs found;
  for (const models::Instance& instance : resources) {
    // A CRN match returns at once. With names [a, b, a] and identifier a, both a CRNs are found,
    // but if the third instance's CRN were the identifier, only that instance is returned.
    if (instance.Crn == identifier) {
      // A CRN names one instance; name matches seen before it do not count.
      return Name2CRNs{instance.Name, {instance.Crn}};
    }
    if (instance.Name == identifier) {
      found.crns.push_back(instance.Crn);
      // vsName always equals the identifier here, since only exact name matches reach this line.
      found.vsName = instance.Name;
    }
  }
  if (!found.crns.empty()) return found;
  return sdk::Error(tr.TrP("invalidIdentifierProvided", identifier));
}

sdk::Result<ValidatedCRN> ValidateIdentifier(const std::string& vsName,
                                             const std::vector<std::string>& crns,
                                             const sdk::Status& err0, const Translator& tr) {
  // A failed mapping arrives as err0 and is passed through unchanged, so the user sees
  // invalidIdentifierProvided.
  if (err0) return *err0;
  if (crns.size() > 1) {
    return sdk::Error(tr.TrPs("NameNotUnique", {{"vsName", vsName}, {"crns", crns}}));
  }
  const std::string crn_string = crns.empty() ? std::string() : crns.front();
  auto crn = sdk::crn::Parse(crn_string);
  if (!crn.ok()) return crn.error();
  return ValidatedCRN{crn_string, std::move(crn.value())};
}

sdk::Result<NameAndCRN> GetNameAndCRN(const std::vector<models::Instance>& resources,
                                      const std::string& identifier, const Translator& tr,
                                      sdk::terminal::UI& ui) {
  std::string vs_name;
  std::vector<std::string> crns;
  if (!identifier.empty()) {
    auto mapped = GetName2CRNmappings(resources, identifier, tr);
    // The mapping's error travels as err0 and makes validation fail first, so mapped is only
    // dereferenced below when it holds a value.
    auto validated = ValidateIdentifier(mapped.ok() ? mapped->vsName : std::string(),
                                        mapped.ok() ? mapped->crns : std::vector<std::string>(),
                                        mapped.status(), tr);
    if (!validated.ok()) return validated.error();
    return NameAndCRN{mapped->vsName, validated->crnString, validated->crn};
  }

  // An empty list would leave the prompt nothing to offer and asking forever.
  if (resources.empty()) {
    return sdk::Error(tr.Tr("noInstancesToDisplay"), kNoInstancesToDisplay);
  }
  std::vector<std::string> choices;
  choices.reserve(resources.size());
  for (const models::Instance& instance : resources) {
    // The line text is also the key for finding the pick again. Two instances with identical name
    // and CRN resolve to the first of them.
    choices.push_back(instance.Name + " - " + instance.Crn);
  }
  sdk::terminal::PromptOptions options;
  options.Required = true;
  std::string chosen;
  if (auto error = ui.ChoicesPrompt(tr.Tr("selectServer"), choices, options)->Resolve(&chosen)) {
    return *error;
  }
  // The choice is found by its text, not split at " - ", since a name may
  // itself hold " - ".
  auto it = std::find(choices.begin(), choices.end(), chosen);
  // A returned text that is not one of the offered lines is reported as an invalid identifier.
  if (it == choices.end()) return sdk::Error(tr.TrP("invalidIdentifierProvided", chosen));
  const models::Instance& instance = resources[it - choices.begin()];
  // A single CRN cannot trip NameNotUnique, but it still has to parse.
  auto validated = ValidateIdentifier(instance.Name, {instance.Crn}, sdk::Ok(), tr);
  if (!validated.ok()) return validated.error();
  return NameAndCRN{instance.Name, validated->crnString, validated->crn};
}

}  // namespace krest
