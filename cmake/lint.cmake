# Lint as the build runs: clang-tidy of the pinned LLVM version (COUNTDOWN_LLVM, from the llvm
# preset) and cppcheck on every source compiled, so that a finding fails the build. Included by
# the project where COUNTDOWN_LINT is on, by CI's checks, and by the sources CI's lint must reject.

if(NOT "$ENV{COUNTDOWN_LLVM}" STREQUAL "")
  set(COUNTDOWN_LLVM "$ENV{COUNTDOWN_LLVM}" CACHE STRING "The llvm preset's LLVM version" FORCE)
elseif(NOT COUNTDOWN_LLVM)
  message(FATAL_ERROR "Lint takes the LLVM version from the llvm preset: configure with the lint or "
                      "ci preset, or give -DCOUNTDOWN_LLVM=<version>.")
endif()

# Sets CMAKE_CXX_CLANG_TIDY and CMAKE_CXX_CPPCHECK in the caller, for every target made after.
macro(countdown_lint)
  find_program(COUNTDOWN_CLANG_TIDY clang-tidy-${COUNTDOWN_LLVM} NO_CACHE)
  find_program(COUNTDOWN_CPPCHECK cppcheck NO_CACHE)
  if(NOT COUNTDOWN_CLANG_TIDY OR NOT COUNTDOWN_CPPCHECK)
    message(FATAL_ERROR "Lint needs clang-tidy-${COUNTDOWN_LLVM} and cppcheck: install them (Debian: "
                        "apt-get install clang-tidy-${COUNTDOWN_LLVM} cppcheck).")
  endif()
  # The project's own headers are checked within each file that includes them; the path is a
  # regular expression's literal text.
  string(REGEX REPLACE "([][+.*()^$?|\\{}])" "\\\\\\1" _countdown_source "${CMAKE_SOURCE_DIR}")
  set(CMAKE_CXX_CLANG_TIDY "${COUNTDOWN_CLANG_TIDY}" --quiet "--header-filter=^${_countdown_source}/.*[.]h$")
  set(CMAKE_CXX_CPPCHECK "${COUNTDOWN_CPPCHECK}" --enable=warning,style,performance,portability
      --error-exitcode=1 --inline-suppr --std=c++17 --language=c++ --library=googletest
      --library=posix --quiet)
endmacro()
