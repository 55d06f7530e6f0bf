# The processors countdown is released for, one entry each:
#   archive name | processor as CMake names it | Debian's name | ELF machine | package preset | toolchain file
# The toolchain file is empty for the machine CI runs on. Read by the project (the archive's name
# and its record), by the release check and by CI, which checks every entry alike.
set(COUNTDOWN_ARCHITECTURES
  "x86_64|x86_64|amd64|Advanced Micro Devices X86-64|package|"
  "aarch64|aarch64|arm64|AArch64|package-aarch64|cmake/aarch64-linux-gnu.cmake"
  "armhf|armv7l|armhf|ARM|package-armhf|cmake/arm-linux-gnueabihf.cmake")

# Sets <prefix>_NAME, _PROCESSOR, _DEBIAN, _MACHINE, _PRESET and _TOOLCHAIN for the entry whose
# archive name or processor is given; _NAME is empty where no entry has it.
function(countdown_architecture key prefix)
  set(fields NAME PROCESSOR DEBIAN MACHINE PRESET TOOLCHAIN)
  foreach(field IN LISTS fields)
    set(${prefix}_${field} "" PARENT_SCOPE)
  endforeach()
  foreach(entry IN LISTS COUNTDOWN_ARCHITECTURES)
    string(REPLACE "|" ";" values "${entry}")
    list(GET values 0 name)
    list(GET values 1 processor)
    list(GET values 2 debian)
    if(key STREQUAL name OR key STREQUAL processor OR key STREQUAL debian)
      foreach(field IN LISTS fields)
        list(POP_FRONT values value)
        set(${prefix}_${field} "${value}" PARENT_SCOPE)
      endforeach()
      return()
    endif()
  endforeach()
endfunction()
