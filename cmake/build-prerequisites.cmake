# Included before project(), whose own messages for a missing C++ compiler or Ninja name no
# package: one line first says what to install. A toolchain file finds its own compilers.

if(NOT CMAKE_TOOLCHAIN_FILE)
  set(_countdown_cxx "${CMAKE_CXX_COMPILER}")
  if(_countdown_cxx STREQUAL "" AND DEFINED ENV{CXX})
    separate_arguments(_countdown_cxx UNIX_COMMAND "$ENV{CXX}")
    list(GET _countdown_cxx 0 _countdown_cxx)
  endif()
  if(_countdown_cxx STREQUAL "")
    # The names CMake looks for itself.
    set(_countdown_names c++ g++ clang++ CC aCC cl bcc xlC icpx icx)
    set(_countdown_what "none was found")
  else()
    set(_countdown_names "${_countdown_cxx}")
    set(_countdown_what "${_countdown_cxx} was not found")
  endif()
  find_program(_countdown_found NAMES ${_countdown_names} NO_CACHE)
  if(NOT _countdown_found)
    message(NOTICE "countdown needs a C++ compiler, and ${_countdown_what}: install one "
                   "(Debian, Ubuntu: apt-get install g++; Fedora, RHEL: dnf install gcc-c++).")
  endif()
endif()

if(CMAKE_GENERATOR MATCHES "^Ninja" AND NOT CMAKE_MAKE_PROGRAM)
  find_program(_countdown_ninja NAMES ninja-build ninja samu NO_CACHE)
  if(NOT _countdown_ninja)
    message(NOTICE "The ${CMAKE_GENERATOR} generator needs Ninja: install it (Debian, Ubuntu: "
                   "apt-get install ninja-build; Fedora, RHEL: dnf install ninja-build).")
  endif()
endif()
unset(_countdown_cxx)
unset(_countdown_names)
unset(_countdown_what)
unset(_countdown_found)
unset(_countdown_ninja)
