# What countdown writes, byte for byte: the tests, the benchmark floors and CI all read this file.
set(COUNTDOWN_EXPECTED_OUTPUT ${PROJECT_SOURCE_DIR}/tests/countdown-stdout.txt)
# The C++ sources have it as kExpectedOutput, a string literal in countdown_expected.h.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${COUNTDOWN_EXPECTED_OUTPUT})
file(READ ${COUNTDOWN_EXPECTED_OUTPUT} _expected)
string(REPLACE "\\" "\\\\" _expected "${_expected}")
string(REPLACE "\"" "\\\"" _expected "${_expected}")
string(REPLACE "\n" "\\n" _expected "${_expected}")
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/expected/countdown_expected.h @ONLY CONTENT [[
// Made by CMake from @COUNTDOWN_EXPECTED_OUTPUT@.
#ifndef COUNTDOWN_EXPECTED_H
#define COUNTDOWN_EXPECTED_H
#include <string_view>
inline constexpr std::string_view kExpectedOutput = "@_expected@";
#endif
]])
add_library(countdown_expected INTERFACE)
target_include_directories(countdown_expected INTERFACE ${PROJECT_BINARY_DIR}/expected)
