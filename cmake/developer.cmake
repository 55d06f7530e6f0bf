# CI's checks, among the tests (COUNTDOWN_DEVELOPER, the ci preset).
if(NOT TARGET countdown_tests)
  message(FATAL_ERROR "COUNTDOWN_DEVELOPER adds CI's checks to the tests, so it needs them: "
                      "configure with -DCOUNTDOWN_TESTS=ON.")
endif()
add_subdirectory(ci)
