# 64-bit ARM Linux, with Debian's cross compilers; programs built here run under user-mode
# emulation, so the tests run on an x86-64 machine too:
#   cmake -S . -B build-arm --toolchain cmake/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(_cross aarch64-linux-gnu)
set(_cross_root /usr/${_cross})

find_program(COUNTDOWN_CROSS_CXX ${_cross}-g++ NO_CMAKE_FIND_ROOT_PATH)
find_program(COUNTDOWN_CROSS_CC ${_cross}-gcc NO_CMAKE_FIND_ROOT_PATH)
find_program(COUNTDOWN_CROSS_STRIP ${_cross}-strip NO_CMAKE_FIND_ROOT_PATH)
if(NOT COUNTDOWN_CROSS_CXX OR NOT COUNTDOWN_CROSS_CC OR NOT COUNTDOWN_CROSS_STRIP)
  message(FATAL_ERROR "The ${_cross} cross compilers were not found: install them (Debian: "
                      "apt-get install g++-${_cross} gcc-${_cross}).")
endif()
# exec does not search PATH, so the emulator is named by its absolute path.
find_program(COUNTDOWN_EMULATOR_PROGRAM NAMES qemu-aarch64-static qemu-aarch64 NO_CMAKE_FIND_ROOT_PATH)
if(NOT COUNTDOWN_EMULATOR_PROGRAM)
  message(FATAL_ERROR "The ARM emulator qemu-aarch64-static was not found: install it (Debian: "
                      "apt-get install qemu-user-static).")
endif()

set(CMAKE_C_COMPILER ${COUNTDOWN_CROSS_CC})
set(CMAKE_CXX_COMPILER ${COUNTDOWN_CROSS_CXX})
# CPack strips the packed binary with this one; the host's strip does not know ARM code.
set(CMAKE_STRIP ${COUNTDOWN_CROSS_STRIP} CACHE FILEPATH "Strip for ${_cross} binaries")
# Here rather than in a preset, so that every cross configure runs its tests. A dynamically
# linked program finds its loader and libraries under the cross root.
set(CMAKE_CROSSCOMPILING_EMULATOR ${COUNTDOWN_EMULATOR_PROGRAM} -L ${_cross_root})

# Libraries, headers and packages for the target only; programs to run from the host.
set(CMAKE_FIND_ROOT_PATH ${_cross_root})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
