# 64-bit ARM Linux, with Debian's cross compilers; programs built here run under user-mode
# emulation, so the tests run on an x86-64 machine too:
#   cmake -S . -B build-arm --toolchain cmake/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(COUNTDOWN_CROSS_TRIPLET aarch64-linux-gnu)
set(COUNTDOWN_CROSS_PACKAGES g++-aarch64-linux-gnu gcc-aarch64-linux-gnu)
set(COUNTDOWN_CROSS_EMULATOR qemu-aarch64)
set(COUNTDOWN_CROSS_EMULATOR_PACKAGE qemu-user-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
