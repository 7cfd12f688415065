// The default fixture (fixtures/default.json), compiled into the library so the
// emulator works from any directory.
#pragma once

#include <string_view>

namespace emulator {

std::string_view DefaultFixtureJson();

}  // namespace emulator
