# The processors countdown is released for, one row each:
#   archive name | processor as CMake names it | Debian's names | ELF machine | Debian's cross
#   triplet | qemu's user-mode emulator | the Debian packages of its cross build | the processors,
#   as qemu names them, its binary is also run as | the target its native compiler reports
#   (-dumpmachine), where no cross triplet gives it | the Debian packages of another architecture
#   that its cross build links without installing them
# A package named with its Debian architecture (libc6-dev:arm64) makes the cross build link that
# architecture's own libraries (cmake/cross.cmake): installed, or, where they cannot be installed
# beside this machine's own (armel's libc6 is Multi-Arch: same, and armel is not in the security
# suite, so its version lags), fetched with apt-get download and unpacked into the build tree. The
# row without a cross triplet is the machine CI runs on, built natively. Debian's names are those
# of the Debian packages that hold the one binary, blank-separated as the build record lists them.
# Read by the project (the archive's name, its packages and its record), the cross toolchain file,
# the release check and CI, which installs every row's packages and checks every row alike.
set(COUNTDOWN_ARCHITECTURES
  "x86_64|x86_64|amd64|Advanced Micro Devices X86-64|||||x86_64-linux-gnu|"
  "aarch64|aarch64|arm64|AArch64|aarch64-linux-gnu|qemu-aarch64|g++-aarch64-linux-gnu gcc-aarch64-linux-gnu libc6-dev:arm64 libstdc++-12-dev:arm64 libgcc-12-dev:arm64 qemu-user-static|||"
  # Debian's armel is ARMv5TE, soft-float: its static binary runs on every 32-bit ARM Linux from
  # ARMv5 on, so on armhf systems too (32-bit Raspberry Pi OS on every Raspberry Pi).
  "arm|arm|armhf armel|ARM|arm-linux-gnueabi|qemu-arm|g++-arm-linux-gnueabi gcc-arm-linux-gnueabi qemu-user-static|arm926 arm1176||libc6-dev:armel libc6:armel linux-libc-dev:armel libstdc++-12-dev:armel libstdc++6:armel libgcc-12-dev:armel libgcc-s1:armel")

# Sets <out> to the rows' archive names; with CROSS, those of the rows with a triplet only.
function(countdown_architecture_names out)
  set(names "")
  foreach(row IN LISTS COUNTDOWN_ARCHITECTURES)
    string(REPLACE "|" ";" values "${row}")
    list(GET values 0 name)
    list(GET values 4 triplet)
    if(NOT ARGV1 STREQUAL "CROSS" OR NOT triplet STREQUAL "")
      list(APPEND names ${name})
    endif()
  endforeach()
  set(${out} "${names}" PARENT_SCOPE)
endfunction()

# Sets <prefix>_NAME, _PROCESSOR, _DEBIAN (blank-separated), _MACHINE, _TRIPLET, _EMULATOR,
# _PACKAGES, _CPUS and _FETCHED (lists) and _TARGET, the compiler's target, for the row whose
# archive name, processor, Debian names (as a record lists them), one Debian name or target is
# given, and from them _PRESET, its package preset, _TOOLCHAIN, empty for a native build, and
# _LIBRARIES, the Debian architecture whose libraries a cross build links; _NAME is empty where no
# row has it.
function(countdown_architecture key prefix)
  set(fields NAME PROCESSOR DEBIAN MACHINE TRIPLET EMULATOR PACKAGES CPUS TARGET FETCHED)
  foreach(field IN LISTS fields ITEMS PRESET TOOLCHAIN LIBRARIES)
    set(${prefix}_${field} "" PARENT_SCOPE)
  endforeach()
  foreach(row IN LISTS COUNTDOWN_ARCHITECTURES)
    string(REPLACE "|" ";" values "${row}")
    list(GET values 0 name)
    list(GET values 1 processor)
    list(GET values 2 debian)
    separate_arguments(debians UNIX_COMMAND "${debian}")
    list(GET values 4 target)
    if(target STREQUAL "")
      list(GET values 8 target)
    endif()
    if(key STREQUAL name OR key STREQUAL processor OR key STREQUAL debian OR key IN_LIST debians
       OR key STREQUAL target)
      foreach(field IN LISTS fields)
        list(POP_FRONT values value)
        if(field MATCHES "^(PACKAGES|CPUS|FETCHED)$")
          separate_arguments(value UNIX_COMMAND "${value}")
        endif()
        set(${prefix}_${field} "${value}" PARENT_SCOPE)
        set(${field} "${value}")
      endforeach()
      set(${prefix}_TARGET "${target}" PARENT_SCOPE)
      # The Debian architecture whose own libraries it links, as its packages name them
      # (libc6-dev:arm64), installed or fetched; empty where it links the cross toolchain's.
      set(libraries "")
      foreach(package IN LISTS PACKAGES FETCHED)
        if(package MATCHES ":([a-z0-9]+)$")
          set(libraries "${CMAKE_MATCH_1}")
        endif()
      endforeach()
      set(${prefix}_LIBRARIES "${libraries}" PARENT_SCOPE)
      if(TRIPLET STREQUAL "")
        set(${prefix}_PRESET package PARENT_SCOPE)
      else()
        set(${prefix}_PRESET package-${NAME} PARENT_SCOPE)
        set(${prefix}_TOOLCHAIN cmake/cross.cmake PARENT_SCOPE)
      endif()
      return()
    endif()
  endforeach()
endfunction()
