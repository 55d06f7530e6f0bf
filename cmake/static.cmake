# Whether countdown links statically here: COUNTDOWN_LINK_STATIC, from COUNTDOWN_STATIC and what
# the machine has. COUNTDOWN_CAN_LINK_STATIC says whether a static program links at all, and
# COUNTDOWN_STATIC_LIBRARIES what to install where it does not.
set(COUNTDOWN_STATIC_LIBRARIES
    "the static C and C++ libraries (Fedora, RHEL: glibc-static libstdc++-static)")

# Sanitizer runtimes need dynamic linking; a static binary would fail at link or at run time.
set(_sanitized FALSE)
if(COUNTDOWN_SANITIZE OR CMAKE_CXX_FLAGS MATCHES "-fsanitize"
   OR CMAKE_EXE_LINKER_FLAGS MATCHES "-fsanitize")
  set(_sanitized TRUE)
endif()

# Whether a static C++ program links here; many systems ship no static C library by default.
# Asked again at every configure, so installing the libraries later is noticed.
set(COUNTDOWN_CAN_LINK_STATIC FALSE)
if(COUNTDOWN_STATIC STREQUAL "ON" OR (CMAKE_SYSTEM_NAME STREQUAL "Linux" AND
   ((COUNTDOWN_STATIC STREQUAL "AUTO" AND NOT _sanitized)
    OR NOT COUNTDOWN_BENCH STREQUAL "OFF")))
  include(CheckCXXSourceCompiles)
  include(CMakePushCheckState)
  cmake_push_check_state(RESET)
  set(CMAKE_REQUIRED_QUIET ON)
  # Asks only whether the libraries are there, even if the flags ask for sanitizers.
  set(CMAKE_REQUIRED_FLAGS -fno-sanitize=all)
  set(CMAKE_REQUIRED_LINK_OPTIONS -fno-sanitize=all -static)
  unset(COUNTDOWN_STATIC_LINKS CACHE)
  check_cxx_source_compiles([[
#include <iostream>
int main() { std::cout << 0 << std::endl; }
]] COUNTDOWN_STATIC_LINKS)
  cmake_pop_check_state()
  if(COUNTDOWN_STATIC_LINKS)
    set(COUNTDOWN_CAN_LINK_STATIC TRUE)
  endif()
endif()

set(COUNTDOWN_LINK_STATIC FALSE)
if(COUNTDOWN_STATIC STREQUAL "ON")
  if(_sanitized)
    message(FATAL_ERROR "Sanitizers need dynamic linking: configure with -DCOUNTDOWN_STATIC=OFF.")
  endif()
  if(NOT COUNTDOWN_CAN_LINK_STATIC)
    message(FATAL_ERROR "COUNTDOWN_STATIC is ON but a static program does not link here: install "
                        "${COUNTDOWN_STATIC_LIBRARIES}.")
  endif()
  set(COUNTDOWN_LINK_STATIC TRUE)
elseif(COUNTDOWN_STATIC STREQUAL "AUTO" AND CMAKE_SYSTEM_NAME STREQUAL "Linux"
       AND NOT _sanitized)
  if(COUNTDOWN_CAN_LINK_STATIC)
    set(COUNTDOWN_LINK_STATIC TRUE)
  else()
    message(STATUS "countdown: linking dynamically, as no static libraries were found; "
                   "for a static binary that starts faster, install ${COUNTDOWN_STATIC_LIBRARIES}.")
  endif()
endif()
