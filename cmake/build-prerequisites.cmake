# CMake's own messages for a missing make, Ninja or C++ compiler name no package: these say in one
# line what to install. Included before project(), which needs the build program already.

# What is missing of a C++ compiler, given whether one was found by the names CMake tries first
# where none is named: sets _countdown_cxx_what (empty if nothing is), and Debian's and Fedora's
# packages, _countdown_cxx_debian and _countdown_cxx_fedora, for the name given. A clang++ is
# clang's and a g++ GCC's, a versioned one Debian's package of that version.
function(_countdown_cxx_missing found)
  # Named by -DCMAKE_CXX_COMPILER or CXX (its first item or word, the rest its flags), the
  # compiler is taken as it is; check_language would not look for it.
  set(named "")
  if(CMAKE_CXX_COMPILER)
    list(GET CMAKE_CXX_COMPILER 0 named)
  elseif(NOT "$ENV{CXX}" STREQUAL "")
    separate_arguments(named UNIX_COMMAND "$ENV{CXX}")
    list(GET named 0 named)
  endif()
  set(what "")
  set(debian g++)
  set(fedora gcc-c++)
  set(them one)
  if(named STREQUAL "")
    if(NOT found)
      set(what "a C++ compiler")
    endif()
  else()
    find_program(_countdown_cxx_named "${named}" NO_CACHE)
    if(NOT _countdown_cxx_named)
      set(what "a C++ compiler, and ${named} was not found")
      get_filename_component(name "${named}" NAME)
      if(name MATCHES "^clang[+][+](-[0-9]+)?$")
        set(debian clang${CMAKE_MATCH_1})
        set(fedora clang)
        set(them it)
      elseif(name MATCHES "^g[+][+](-[0-9]+)?$")
        set(debian g++${CMAKE_MATCH_1})
        set(them it)
      endif()
    endif()
  endif()
  foreach(variable IN ITEMS what debian fedora them)
    set(_countdown_cxx_${variable} "${${variable}}" PARENT_SCOPE)
  endforeach()
endfunction()

# The build program, by the names CMake looks for, and with it the compiler, unless a toolchain
# file, read only by project(), may name one.
if(CMAKE_GENERATOR STREQUAL "Unix Makefiles")
  set(_countdown_build make make make gmake make smake)
elseif(CMAKE_GENERATOR MATCHES "^Ninja")
  set(_countdown_build Ninja ninja-build ninja-build ninja-build ninja samu)
endif()
if(DEFINED _countdown_build AND NOT CMAKE_MAKE_PROGRAM)
  list(POP_FRONT _countdown_build _countdown_what _countdown_debian _countdown_fedora)
  find_program(_countdown_build_program NAMES ${_countdown_build} NO_CACHE)
  if(NOT _countdown_build_program)
    set(_countdown_needs "The ${CMAKE_GENERATOR} generator needs ${_countdown_what}")
    set(_countdown_them it)
    if(NOT CMAKE_TOOLCHAIN_FILE)
      find_program(_countdown_cxx_found NAMES c++ g++ clang++ NO_CACHE NO_DEFAULT_PATH PATHS ENV PATH)
      _countdown_cxx_missing("${_countdown_cxx_found}")
      if(_countdown_cxx_what)
        string(APPEND _countdown_needs ", and countdown ${_countdown_cxx_what}")
        string(APPEND _countdown_debian " ${_countdown_cxx_debian}")
        string(APPEND _countdown_fedora " ${_countdown_cxx_fedora}")
        set(_countdown_them them)
      endif()
    endif()
    message(FATAL_ERROR "${_countdown_needs}: install ${_countdown_them} (Debian, Ubuntu: apt-get "
                        "install ${_countdown_debian}; Fedora, RHEL: dnf install ${_countdown_fedora}).")
  endif()
endif()

# Called after project(... LANGUAGES NONE), which reads a toolchain file that names its compilers.
macro(countdown_enable_cxx)
  set(_countdown_cxx_found TRUE) # or named, and looked for by that name below
  if(NOT CMAKE_CXX_COMPILER AND "$ENV{CXX}" STREQUAL "")
    unset(_countdown_cxx_found)
    # With one of these on PATH, CMake finds a compiler by the names it tries; check_language,
    # which configures a project of its own to find out, is asked only otherwise.
    find_program(_countdown_cxx_found NAMES c++ g++ clang++ NO_CACHE NO_DEFAULT_PATH PATHS ENV PATH)
    if(NOT _countdown_cxx_found)
      include(CheckLanguage)
      check_language(CXX)
      if(NOT CMAKE_CXX_COMPILER)
        unset(CMAKE_CXX_COMPILER CACHE) # looked for again at the next configure
      endif()
    endif()
  endif()
  _countdown_cxx_missing("${_countdown_cxx_found}")
  if(_countdown_cxx_what)
    message(FATAL_ERROR "countdown needs ${_countdown_cxx_what}: install ${_countdown_cxx_them} "
                        "(Debian, Ubuntu: apt-get install ${_countdown_cxx_debian}; Fedora, RHEL: "
                        "dnf install ${_countdown_cxx_fedora}).")
  endif()
  enable_language(CXX)
endmacro()
