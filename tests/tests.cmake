# The tests' setup: GoogleTest, found or, for a cross build, compiled from Debian's sources, then
# this folder. Looked for at every configure, so installing GoogleTest later turns the tests on.
# The tests drive the program through Linux pipes and devices.

# Seconds any one test may take: each takes milliseconds, and this leaves room for a slow machine
# or an emulator while a test that never stops still fails in seconds.
set(COUNTDOWN_TEST_TIMEOUT 10)

# The way round a missing test prerequisite; a workflow preset takes no -D, so it is said for
# this build folder, however it was configured.
set(_build "${PROJECT_BINARY_DIR}")
if(_build MATCHES "[^-+,./0-9:=@A-Z_a-z]")
  set(_build "'${_build}'")
endif()
set(_without_tests "cmake -DCOUNTDOWN_TESTS=OFF ${_build} && cmake --build ${_build}")
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux") # so COUNTDOWN_TESTS is ON
  message(FATAL_ERROR "COUNTDOWN_TESTS is ON, but the tests run only on Linux. Build without them: "
                      "${_without_tests}")
endif()

find_package(GTest QUIET)
set(_gtest_package libgtest-dev)
if(CMAKE_CROSSCOMPILING AND NOT GTest_FOUND)
  # Debian's GoogleTest libraries are for the build machine: a cross build compiles its own
  # from Debian's sources, whose project needs a C compiler too.
  set(_gtest_package googletest)
  if(EXISTS /usr/src/googletest/CMakeLists.txt)
    enable_language(C)
    block()
      set(INSTALL_GTEST OFF)
      set(BUILD_GMOCK OFF)
      set(CMAKE_POLICY_VERSION_MINIMUM 3.10)
      add_subdirectory(/usr/src/googletest ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    endblock()
    # Optimised, its one large source takes most of a cross build's time; the tests need no
    # speed from it.
    target_compile_options(gtest PRIVATE -O0)
    # For 32-bit ARM, GCC notes each argument whose passing changed in GCC 7.1; that matters only
    # where code from an older GCC is linked in, and GoogleTest is compiled here with the tests.
    if(CMAKE_SYSTEM_PROCESSOR STREQUAL "arm" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(gtest PRIVATE -Wno-psabi)
      target_compile_options(gtest_main PRIVATE -Wno-psabi)
    endif()
    if(NOT TARGET GTest::gtest_main) # older GoogleTest names it only as installed
      add_library(GTest::gtest_main ALIAS gtest_main)
    endif()
    set(GTest_FOUND TRUE)
  endif()
endif()
if(GTest_FOUND)
  enable_testing()
  add_subdirectory(tests)
elseif(COUNTDOWN_TESTS STREQUAL "ON")
  message(FATAL_ERROR "COUNTDOWN_TESTS is ON but GoogleTest was not found. Install it "
                      "(Debian: apt-get install ${_gtest_package}), or build without the tests: ${_without_tests}")
else()
  message(STATUS "countdown: GoogleTest not found, so no tests are built "
                 "(Debian: apt-get install ${_gtest_package}).")
endif()
