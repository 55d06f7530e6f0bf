# CMake's own messages for a missing Ninja or C++ compiler name no package: these say in one line
# what to install. Included before project(), which needs Ninja already.

if(CMAKE_GENERATOR MATCHES "^Ninja" AND NOT CMAKE_MAKE_PROGRAM)
  find_program(_countdown_ninja NAMES ninja-build ninja samu NO_CACHE) # the names CMake looks for
  if(NOT _countdown_ninja)
    message(FATAL_ERROR "The ${CMAKE_GENERATOR} generator needs Ninja: install it (Debian, Ubuntu: "
                        "apt-get install ninja-build; Fedora, RHEL: dnf install ninja-build).")
  endif()
endif()

# Called after project(... LANGUAGES NONE), which reads a toolchain file that names its compilers.
macro(countdown_enable_cxx)
  set(_countdown_install "install one (Debian, Ubuntu: apt-get install g++; Fedora, RHEL: dnf install gcc-c++).")
  if(CMAKE_CXX_COMPILER)
    # Named, the compiler is taken as it is; check_language would not look for it.
    find_program(_countdown_cxx "${CMAKE_CXX_COMPILER}" NO_CACHE)
    if(NOT _countdown_cxx)
      message(FATAL_ERROR "countdown needs a C++ compiler, and ${CMAKE_CXX_COMPILER} was not found: "
                          "${_countdown_install}")
    endif()
  elseif(NOT DEFINED ENV{CXX})
    # With one of these on PATH, CMake finds a compiler by the names it tries; check_language,
    # which configures a project of its own to find out, is asked only otherwise.
    find_program(_countdown_cxx NAMES c++ g++ clang++ NO_CACHE NO_DEFAULT_PATH PATHS ENV PATH)
  endif()
  if(NOT _countdown_cxx)
    include(CheckLanguage)
    check_language(CXX)
    if(NOT CMAKE_CXX_COMPILER)
      unset(CMAKE_CXX_COMPILER CACHE) # looked for again at the next configure
      message(FATAL_ERROR "countdown needs a C++ compiler: ${_countdown_install}")
    endif()
  endif()
  enable_language(CXX)
endmacro()
