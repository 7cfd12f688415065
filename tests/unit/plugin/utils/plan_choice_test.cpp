#include "plugin/utils/plan_choice.h"

#include <gtest/gtest.h>

namespace krest {
namespace {

models::Plan MakePlan(std::string name, std::string id, std::string display,
                      std::vector<std::string> locations) {
  models::Plan p;
  p.Name = std::move(name);
  p.ID = std::move(id);
  p.Overview.English.DisplayName = std::move(display);
  p.Locations = std::move(locations);
  return p;
}

TEST(PlanChoiceTest, MatchByIdNameOrDisplayNameSkippingPlansWithoutLocations) {
  models::KrestCatalog catalog;
  catalog.Plans = {
      MakePlan("starter-k", "id-s", "Starter", {"eu-de-1", "us-east-1"}),
      MakePlan("enterprise-k", "id-e", "Enterprise", {}),
      MakePlan("gr\xC3\xB6\xC3\x9F"
               "e-k",
               "id-g",
               "\xC3\x9C"
               "ber \xC7\x84",
               {"jp-tok-1"}),
      MakePlan("twin", "id-t1", "", {"eu-de-1"}),
      MakePlan("TWIN", "id-t2", "", {"eu-de-2"}),
  };
  struct Case {
    std::string plan;
    std::string id;  // empty: no match
  };
  for (const Case& c : std::vector<Case>{
           {"id-s", "id-s"},
           {"ID-S", ""},  // IDs compare exactly
           {"STARTER-K", "id-s"},
           {"sTaRtEr", "id-s"},
           // Beyond ASCII: Ö folds to ö, ß to ss, the title-case digraph to lower case.
           {"GR\xC3\x96SSE-K", "id-g"},
           {"\xC3\xBC"
            "ber \xC7\x86",
            "id-g"},
           {"twin", "id-t1"},  // the first match wins
           {"enterprise-k", ""},
           {"id-e", ""},
           {"start", ""},
           {"gr\xFF", ""},  // not UTF-8: compared as bytes
       }) {
    SCOPED_TRACE(c.plan);
    PlanMatch m = MatchPlan(catalog, c.plan);
    EXPECT_EQ(m.id, c.id);
    if (c.id.empty()) {
      // All plans with locations are offered, in catalog order.
      EXPECT_EQ(m.names, (std::vector<std::string>{"starter-k",
                                                   "gr\xC3\xB6\xC3\x9F"
                                                   "e-k",
                                                   "twin", "TWIN"}));
      EXPECT_EQ(m.idByName.at("TWIN"), "id-t2");
      EXPECT_EQ(m.locationsByName.at("TWIN"), (std::vector<std::string>{"eu-de-2"}));
    } else {
      EXPECT_EQ(m.idByName.at(m.name), c.id);
    }
  }
}

TEST(PlanChoiceTest, LocationChoicesAndTheIdOfAnAnswer) {
  auto tr = NewTranslator("de_DE");
  auto choices = LocationChoices({"eu-de-1", "xx-new-1"}, *tr);
  ASSERT_EQ(choices.size(), 2u);
  EXPECT_EQ(choices[0].rfind("eu-de-1 (", 0), 0u) << choices[0];
  EXPECT_EQ(choices[1], "xx-new-1");  // no display name known
  EXPECT_EQ(LocationOfChoice(choices[0]), "eu-de-1");
  EXPECT_EQ(LocationOfChoice("xx-new-1"), "xx-new-1");
}

}  // namespace
}  // namespace krest
