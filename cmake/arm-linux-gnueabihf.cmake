# 32-bit ARM Linux with hardware floating point (Debian's armhf: ARMv7-A, so a Raspberry Pi 2 or
# later), with Debian's cross compilers; its tests run under user-mode emulation:
#   cmake -S . -B build-armhf --toolchain cmake/arm-linux-gnueabihf.cmake
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(COUNTDOWN_CROSS_TRIPLET arm-linux-gnueabihf)
set(COUNTDOWN_CROSS_PACKAGES g++-arm-linux-gnueabihf gcc-arm-linux-gnueabihf)
set(COUNTDOWN_CROSS_EMULATOR qemu-arm)
set(COUNTDOWN_CROSS_EMULATOR_PACKAGE qemu-user-static)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
