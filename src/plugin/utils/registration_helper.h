// The registration commands' helper: input validators and readers for
// registration definitions. It holds the translator of the user's locale.
#pragma once

#include <memory>

#include "plugin/i18n/translator.h"

namespace krest {

class RegistrationHelper {
 public:
  explicit RegistrationHelper(const Translator& tr) : tr_(tr) {}
  virtual ~RegistrationHelper() = default;

 protected:
  const Translator& tr_;
};

inline std::unique_ptr<RegistrationHelper> NewRegistrationHelper(const Translator& tr) {
  return std::make_unique<RegistrationHelper>(tr);
}

}  // namespace krest
