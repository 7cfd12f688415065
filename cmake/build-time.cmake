# What keeps the build short: the heavy headers (nlohmann/json, GoogleTest and
# GoogleMock, common standard headers) are precompiled once per flag set and
# shared by every target, the test executables are compiled from a few
# combined sources each (a test file keeps its helpers in a namespace named
# after the file, so that they do not meet), optimised trees compile the tests
# and the development tools with light optimisation, and the amount of debug
# information is adjustable. Each can be switched off.

option(KREST_PCH "Precompile nlohmann/json, GoogleTest and common standard headers" ON)
option(KREST_UNITY_TESTS "Compile each test executable from a few combined sources" ON)
set(KREST_UNITY_BATCH_SIZE 8 CACHE STRING "Test sources combined into one compilation")
set(KREST_TEST_OPTIMIZE "g" CACHE STRING
    "Optimisation of the tests and the development tools in optimised builds (-O<level>: g, 1, 2, 3, s); empty: the build type's own")
set(KREST_DEBUG_INFO "" CACHE STRING
    "Debug information level of Debug and RelWithDebInfo builds (0-3; 1: line tables only); empty: the build type's own")

if(NOT KREST_DEBUG_INFO STREQUAL "")
  if(NOT KREST_DEBUG_INFO MATCHES "^[0-3]$")
    message(FATAL_ERROR "KREST_DEBUG_INFO is 0, 1, 2, 3 or empty, not '${KREST_DEBUG_INFO}'")
  endif()
  # Compile options follow the build type's flags, so this -gN wins over its -g.
  add_compile_options($<$<CONFIG:Debug,RelWithDebInfo>:-g${KREST_DEBUG_INFO}>)
endif()

# Levels that keep __OPTIMIZE__ defined, so the precompiled headers of the
# optimised build stay usable.
if(NOT KREST_TEST_OPTIMIZE MATCHES "^(|[1-3]|g|s)$")
  message(FATAL_ERROR "KREST_TEST_OPTIMIZE is 1, 2, 3, g, s or empty, not '${KREST_TEST_OPTIMIZE}'")
endif()
# The tests' own code and the development tools (the platform emulator, the
# stand-in host CLI) are not what is shipped or measured: the code under test
# comes from the libraries, compiled like the plugin, and the end-to-end tests
# and benchmarks run the plugin itself. Most of their compile time goes into
# optimising, so optimised trees compile them for debugging (-Og) instead.
function(krest_test_optimization target)
  if(NOT KREST_TEST_OPTIMIZE STREQUAL "")
    target_compile_options(${target} PRIVATE
        $<$<CONFIG:RelWithDebInfo,Release,MinSizeRel>:-O${KREST_TEST_OPTIMIZE}>)
  endif()
endfunction()

set(_krest_pch_std
    <algorithm> <chrono> <cstdint> <filesystem> <fstream> <functional> <map> <memory>
    <mutex> <optional> <sstream> <string> <string_view> <utility> <vector>)

# A precompiled header is only usable with the flags it was built with. The
# donors below carry no flags of their own beyond the project-wide ones and
# those of the libraries in the header, and the macros that differ between the
# targets (pkg-config definitions, the test source directory) are not read by
# these headers, so one donor serves all sources and one all test executables.
if(KREST_PCH)
  add_library(krest_pch OBJECT ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  target_link_libraries(krest_pch PRIVATE nlohmann_json::nlohmann_json)
  target_precompile_headers(krest_pch PRIVATE <nlohmann/json.hpp> ${_krest_pch_std})
endif()

# Makes `target` use the precompiled header of the sources.
function(krest_use_pch target)
  if(KREST_PCH)
    target_precompile_headers(${target} REUSE_FROM krest_pch)
  endif()
endfunction()

# Defines the donor for the test executables; called once GoogleTest is found.
function(krest_define_test_pch)
  if(KREST_PCH)
    add_library(krest_test_pch OBJECT ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
    target_link_libraries(krest_test_pch PRIVATE GTest::gtest GTest::gmock nlohmann_json::nlohmann_json)
    target_precompile_headers(krest_test_pch PRIVATE
        <gtest/gtest.h> <gmock/gmock.h> <nlohmann/json.hpp> ${_krest_pch_std})
    krest_test_optimization(krest_test_pch)
  endif()
endfunction()

# Makes a test executable use the tests' precompiled header and, unless
# switched off, compiles it from combined sources. Test sources that clash when
# combined (same names in anonymous namespaces, file-local `using`) take
# distinct names; a source that cannot is kept apart with the source property
# SKIP_UNITY_BUILD_INCLUSION.
function(krest_speed_up_test target)
  krest_test_optimization(${target})
  if(KREST_PCH)
    target_precompile_headers(${target} REUSE_FROM krest_test_pch)
  endif()
  if(KREST_UNITY_TESTS)
    set_target_properties(${target} PROPERTIES
        UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${KREST_UNITY_BATCH_SIZE})
    # Shared test support keeps its file-local helpers to itself.
    get_target_property(_srcs ${target} SOURCES)
    foreach(_src IN LISTS _srcs)
      if(_src MATCHES "/support/")
        set_source_files_properties(${_src} TARGET_DIRECTORY ${target}
            PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endif()
endfunction()
