/*
 * Returns the first non-empty value among a setting's names, skipping empty name slots, else an
 * empty string.
 */
#include "sdk/configuration/env_table.h"

namespace sdk::configuration {

std::string EnvVariable::Get(const platform::Environment& env) const {
  for (auto name : names_) {
    if (name.empty()) continue;
    std::string value = env.Get(name);
    if (!value.empty()) return value;
  }
  return "";
}

}  // namespace sdk::configuration
