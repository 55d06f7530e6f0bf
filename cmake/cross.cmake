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

# Fetches the row's packages of another architecture that cannot be installed here (armel's
# libc6 would have to equal this machine's own) with apt-get download, which checks them against
# apt's signed lists, and unpacks them into COUNTDOWN_CROSS_LIBRARIES_DIR/root; the .deb files stay
# beside it, named in its file debs, for the build record to name what was linked. The newest
# versions in apt's lists, or those COUNTDOWN_CROSS_FETCH gives (<package>=<version>;..., as a
# rebuild of a release asks).
function(_countdown_fetch_libraries)
  set(_dir ${COUNTDOWN_CROSS_LIBRARIES_DIR})
  set(_wanted "")
  foreach(_package IN LISTS _cross_FETCHED)
    set(_version "")
    foreach(_given IN LISTS COUNTDOWN_CROSS_FETCH)
      if(NOT _given MATCHES "^([a-z0-9][-+.a-z0-9]*)=([0-9][-+.:~A-Za-z0-9]*)$")
        message(FATAL_ERROR "COUNTDOWN_CROSS_FETCH has '${_given}', which is no "
                            "<package>=<version> of Debian's.")
      endif()
      if("${CMAKE_MATCH_1}:${_cross_LIBRARIES}" STREQUAL _package)
        set(_version "=${CMAKE_MATCH_2}")
      endif()
    endforeach()
    list(APPEND _wanted "${_package}${_version}")
  endforeach()
  # The files' names, with their versions, as apt-get names them from its lists now: a folder
  # fetched before the lists (or the versions asked for) changed is fetched again.
  set(_debs "")
  execute_process(COMMAND apt-get download --print-uris ${_wanted}
                  RESULT_VARIABLE _result OUTPUT_VARIABLE _uris ERROR_VARIABLE _why)
  if(_result EQUAL 0)
    string(REGEX MATCHALL "[^ \n]+[.]deb [0-9]+ " _names "${_uris}")
    foreach(_name IN LISTS _names)
      string(REGEX REPLACE " .*" "" _name "${_name}")
      list(APPEND _debs ${_name})
    endforeach()
  endif()
  list(LENGTH _debs _got)
  list(LENGTH _wanted _count)
  list(JOIN _debs "\n" _listed)
  if(_result EQUAL 0 AND _got EQUAL _count AND EXISTS ${_dir}/fetched AND EXISTS ${_dir}/debs)
    file(READ ${_dir}/fetched _fetched)
    file(READ ${_dir}/debs _had)
    if(_fetched STREQUAL "${_wanted}" AND _had STREQUAL "${_listed}\n")
      return()
    endif()
  endif()
  file(REMOVE_RECURSE ${_dir})
  file(MAKE_DIRECTORY ${_dir}/root)
  # As root, apt-get would warn that its sandbox user cannot write to the folder.
  if(_result EQUAL 0 AND _got EQUAL _count)
    execute_process(COMMAND apt-get download -q -o APT::Sandbox::User=root ${_wanted}
                    WORKING_DIRECTORY ${_dir} RESULT_VARIABLE _result OUTPUT_QUIET
                    ERROR_VARIABLE _why)
  endif()
  if(NOT _result EQUAL 0 OR NOT _got EQUAL _count)
    string(REGEX REPLACE "\n.*" "" _why "${_why}")
    message(FATAL_ERROR "apt-get cannot fetch Debian's ${_cross_LIBRARIES} libraries (${_why}): "
                        "run, as root, dpkg --add-architecture ${_cross_LIBRARIES} && apt-get "
                        "update (an older version is only in Debian's snapshot archive).")
  endif()
  foreach(_deb IN LISTS _debs)
    execute_process(COMMAND dpkg-deb -x ${_dir}/${_deb} ${_dir}/root RESULT_VARIABLE _result)
    if(NOT _result EQUAL 0)
      message(FATAL_ERROR "dpkg-deb cannot unpack ${_dir}/${_deb}.")
    endif()
  endforeach()
  file(WRITE ${_dir}/debs "${_listed}\n")
  file(WRITE ${_dir}/fetched "${_wanted}")
endfunction()
if(_cross_FETCHED)
  # In the build tree, and the same folder for every try_compile project, which has its own.
  if(NOT COUNTDOWN_CROSS_LIBRARIES_DIR)
    set(COUNTDOWN_CROSS_LIBRARIES_DIR ${CMAKE_BINARY_DIR}/debian-${_cross_LIBRARIES})
  endif()
  set(COUNTDOWN_CROSS_LIBRARIES_DIR ${COUNTDOWN_CROSS_LIBRARIES_DIR} CACHE INTERNAL
      "Debian's ${_cross_LIBRARIES} packages that the build links, unpacked")
  list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES COUNTDOWN_CROSS_LIBRARIES_DIR
       COUNTDOWN_CROSS_FETCH)
endif()

# Where the row names Debian's own libraries of an architecture (libc6-dev:arm64), the program is
# built with them, as Debian's security suite keeps them current, and not with the cross
# toolchain's copies, which Debian rebuilds only now and then. The compiler looks in its own
# folders first, so its headers are replaced and the multiarch folders are put before its own.
# As compile and link options of every target, not flags, which a packer's environment or the
# package preset would clear; CPack's lookup of what was linked asks with the same link options.
set(COUNTDOWN_CROSS_LINK_OPTIONS "")
if(_cross_LIBRARIES)
  set(_libraries /usr) # where the packages' files are: installed, or else fetched
  if(_cross_FETCHED)
    # Asked of apt once a configure (each ask takes a second): the project fetches, and its
    # try_compile projects, which read this file again, link what it fetched.
    get_property(_fetched GLOBAL PROPERTY COUNTDOWN_CROSS_FETCHED)
    if(NOT _fetched AND NOT PROJECT_NAME STREQUAL "CMAKE_TRY_COMPILE")
      set_property(GLOBAL PROPERTY COUNTDOWN_CROSS_FETCHED TRUE)
      _countdown_fetch_libraries()
    endif()
    set(_libraries ${COUNTDOWN_CROSS_LIBRARIES_DIR}/root/usr)
  elseif(NOT EXISTS /usr/lib/${_cross}/libc.a)
    message(FATAL_ERROR "Debian's ${_cross_LIBRARIES} libraries were not found: install them "
                        "(Debian: ${_install}).")
  endif()
  execute_process(COMMAND ${COUNTDOWN_CROSS_CXX} -dumpversion OUTPUT_VARIABLE _gcc
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REGEX REPLACE "[.].*" "" _gcc "${_gcc}")
  set(COUNTDOWN_CROSS_LINK_OPTIONS -B${_libraries}/lib/gcc/${_cross}/${_gcc}/
                                   -B${_libraries}/lib/${_cross}/)
  if(_cross_FETCHED)
    # The libraries' own scripts (libc.so) name their files from /, and so from the sysroot.
    list(APPEND COUNTDOWN_CROSS_LINK_OPTIONS --sysroot=${COUNTDOWN_CROSS_LIBRARIES_DIR}/root)
  endif()
  get_property(_set GLOBAL PROPERTY COUNTDOWN_CROSS_OPTIONS_SET)
  if(NOT _set) # the toolchain file is read more than once
    set_property(GLOBAL PROPERTY COUNTDOWN_CROSS_OPTIONS_SET TRUE)
    add_compile_options(-nostdinc)
    foreach(_folder IN ITEMS ${_libraries}/include/c++/${_gcc}
            ${_libraries}/include/${_cross}/c++/${_gcc} ${_libraries}/include/c++/${_gcc}/backward
            ${_libraries}/lib/gcc/${_cross}/${_gcc}/include ${_libraries}/include/${_cross}
            ${_libraries}/include)
      add_compile_options("-isystem${_folder}") # one word, as options are deduplicated
    endforeach()
    add_link_options(${COUNTDOWN_CROSS_LINK_OPTIONS})
  endif()
  # A dynamically linked test finds the loader and libraries of those packages where they are.
  set(_cross_root /)
  if(_cross_FETCHED)
    set(_cross_root ${COUNTDOWN_CROSS_LIBRARIES_DIR}/root)
  endif()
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
