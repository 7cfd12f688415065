// Fixed values of the instance records.
#pragma once

namespace krest::models {

// The free plan's ID; only its instances show the remaining free time.
inline constexpr const char* kFreePlanID = "5f2c9d71-08ab-4c3e-9a62-d47e1b0c8f93";

// The service's identifier in the global catalog.
inline constexpr const char* kServiceCatalogID = "3b8e6d20-47c1-4f5a-9d2e-81a7c0f45b69";

// Shown by the details-unavailable view; fixed English, never translated.
inline constexpr const char* kNotAvailable = "not available";

}  // namespace krest::models
