# What every cross toolchain file of this project shares: Debian's cross compilers for one
# triplet, and the user-mode emulator that runs their programs, so the tests run on the build
# machine too. The toolchain file sets, before including this:
#   CMAKE_SYSTEM_PROCESSOR           the processor as CMake names it
#   COUNTDOWN_CROSS_TRIPLET          Debian's triplet, e.g. aarch64-linux-gnu
#   COUNTDOWN_CROSS_PACKAGES         the packages of its C and C++ cross compilers
#   COUNTDOWN_CROSS_EMULATOR         qemu's user-mode emulator, without -static
#   COUNTDOWN_CROSS_EMULATOR_PACKAGE the package holding it
set(CMAKE_SYSTEM_NAME Linux)

set(_cross ${COUNTDOWN_CROSS_TRIPLET})
set(_cross_root /usr/${_cross})

find_program(COUNTDOWN_CROSS_CXX ${_cross}-g++ NO_CMAKE_FIND_ROOT_PATH)
find_program(COUNTDOWN_CROSS_CC ${_cross}-gcc NO_CMAKE_FIND_ROOT_PATH)
find_program(COUNTDOWN_CROSS_STRIP ${_cross}-strip NO_CMAKE_FIND_ROOT_PATH)
if(NOT COUNTDOWN_CROSS_CXX OR NOT COUNTDOWN_CROSS_CC OR NOT COUNTDOWN_CROSS_STRIP)
  list(JOIN COUNTDOWN_CROSS_PACKAGES " " _packages)
  message(FATAL_ERROR "The ${_cross} cross compilers were not found: install them (Debian: "
                      "apt-get install ${_packages}).")
endif()
# exec does not search PATH, so the emulator is named by its absolute path.
find_program(COUNTDOWN_EMULATOR_PROGRAM
             NAMES ${COUNTDOWN_CROSS_EMULATOR}-static ${COUNTDOWN_CROSS_EMULATOR}
             NO_CMAKE_FIND_ROOT_PATH)
if(NOT COUNTDOWN_EMULATOR_PROGRAM)
  message(FATAL_ERROR "The emulator ${COUNTDOWN_CROSS_EMULATOR}-static was not found: install it "
                      "(Debian: apt-get install ${COUNTDOWN_CROSS_EMULATOR_PACKAGE}).")
endif()

set(CMAKE_C_COMPILER ${COUNTDOWN_CROSS_CC})
set(CMAKE_CXX_COMPILER ${COUNTDOWN_CROSS_CXX})
# CPack strips the packed binary with this one; the host's strip does not know the target's code.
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
