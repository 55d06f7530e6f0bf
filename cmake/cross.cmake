# The cross toolchain of every row of cmake/architectures.cmake that has a triplet: Debian's cross
# compilers, and the user-mode emulator that runs their programs, so the tests run on the build
# machine too. The row is named by its archive name:
#   cmake -S . -B build-aarch64 --toolchain cmake/cross.cmake -DCOUNTDOWN_CROSS=aarch64
include(${CMAKE_CURRENT_LIST_DIR}/architectures.cmake)
# Read again by every try_compile project, which is given the variable too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES COUNTDOWN_CROSS)
countdown_architecture("${COUNTDOWN_CROSS}" _cross)
if(_cross_TRIPLET STREQUAL "")
  countdown_architecture_names(_names CROSS)
  list(JOIN _names ", " _names)
  message(FATAL_ERROR "COUNTDOWN_CROSS is '${COUNTDOWN_CROSS}': set it to the architecture to "
                      "build for, one of ${_names}.")
endif()
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${_cross_PROCESSOR})

set(_cross ${_cross_TRIPLET})
set(_cross_root /usr/${_cross})
set(_find_root ${_cross_root})
list(JOIN _cross_PACKAGES " " _packages)
set(_install "apt-get install ${_packages}")
if(_cross_LIBRARIES) # packages of another architecture, which dpkg must know first
  set(_install "dpkg --add-architecture ${_cross_LIBRARIES} && apt-get update && ${_install}")
endif()

find_program(COUNTDOWN_CROSS_CXX ${_cross}-g++ NO_CMAKE_FIND_ROOT_PATH)
find_program(COUNTDOWN_CROSS_CC ${_cross}-gcc NO_CMAKE_FIND_ROOT_PATH)
find_program(COUNTDOWN_CROSS_STRIP ${_cross}-strip NO_CMAKE_FIND_ROOT_PATH)
if(NOT COUNTDOWN_CROSS_CXX OR NOT COUNTDOWN_CROSS_CC OR NOT COUNTDOWN_CROSS_STRIP)
  message(FATAL_ERROR "The ${_cross} cross compilers were not found: install them (Debian: "
                      "${_install}).")
endif()
# exec does not search PATH, so the emulator is named by its absolute path.
find_program(COUNTDOWN_EMULATOR_PROGRAM
             NAMES ${_cross_EMULATOR}-static ${_cross_EMULATOR} NO_CMAKE_FIND_ROOT_PATH)
if(NOT COUNTDOWN_EMULATOR_PROGRAM)
  message(FATAL_ERROR "The emulator ${_cross_EMULATOR}-static was not found: install it "
                      "(Debian: ${_install}).")
endif()

set(CMAKE_C_COMPILER ${COUNTDOWN_CROSS_CC})
set(CMAKE_CXX_COMPILER ${COUNTDOWN_CROSS_CXX})
# CPack strips the packed binary with this one; the host's strip does not know the target's code.
set(CMAKE_STRIP ${COUNTDOWN_CROSS_STRIP} CACHE FILEPATH "Strip for ${_cross} binaries")

# Where the row names Debian's own libraries of an architecture (libc6-dev:arm64), the program is
# built with them, as Debian's security suite keeps them current, and not with the cross
# toolchain's copies, which Debian rebuilds only now and then. The compiler looks in its own
# folders first, so its headers are replaced and the multiarch folders are put before its own.
# As compile and link options of every target, not flags, which a packer's environment or the
# package preset would clear; CPack's lookup of what was linked asks with the same link options.
set(COUNTDOWN_CROSS_LINK_OPTIONS "")
if(_cross_LIBRARIES)
  if(NOT EXISTS /usr/lib/${_cross}/libc.a)
    message(FATAL_ERROR "Debian's ${_cross_LIBRARIES} libraries were not found: install them "
                        "(Debian: ${_install}).")
  endif()
  execute_process(COMMAND ${COUNTDOWN_CROSS_CXX} -dumpversion OUTPUT_VARIABLE _gcc
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REGEX REPLACE "[.].*" "" _gcc "${_gcc}")
  set(COUNTDOWN_CROSS_LINK_OPTIONS -B/usr/lib/gcc/${_cross}/${_gcc}/ -B/usr/lib/${_cross}/)
  get_property(_set GLOBAL PROPERTY COUNTDOWN_CROSS_OPTIONS_SET)
  if(NOT _set) # the toolchain file is read more than once
    set_property(GLOBAL PROPERTY COUNTDOWN_CROSS_OPTIONS_SET TRUE)
    add_compile_options(-nostdinc)
    foreach(_folder IN ITEMS /usr/include/c++/${_gcc} /usr/include/${_cross}/c++/${_gcc}
            /usr/include/c++/${_gcc}/backward /usr/lib/gcc/${_cross}/${_gcc}/include
            /usr/include/${_cross} /usr/include)
      add_compile_options("SHELL:-isystem ${_folder}") # kept whole, as options are deduplicated
    endforeach()
    add_link_options(${COUNTDOWN_CROSS_LINK_OPTIONS})
  endif()
  # A dynamically linked test finds the loader and libraries of those packages where they are.
  set(_cross_root /)
endif()

# Here rather than in a preset, so that every cross configure runs its tests. A dynamically
# linked program finds its loader and libraries under the cross root.
set(CMAKE_CROSSCOMPILING_EMULATOR ${COUNTDOWN_EMULATOR_PROGRAM} -L ${_cross_root})

# Libraries, headers and packages for the target only; programs to run from the host.
set(CMAKE_FIND_ROOT_PATH ${_find_root})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
