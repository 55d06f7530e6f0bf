# What makes a release's bytes, looked up the same way by the build record that the packing
# writes and by the release check that compares a machine with a record: GNU tar, the build
# machine's Debian architecture, and the package that holds each tool.

cmake_policy(VERSION 3.25) # also where CPack or cmake -P includes this, which set none
include("${CMAKE_CURRENT_LIST_DIR}/../cmake/architectures.cmake")

# GNU tar as tar or gtar, whichever is GNU tar 1.28 or later (for --sort); empty if neither is.
function(countdown_gnu_tar out)
  set(${out} "" PARENT_SCOPE)
  foreach(name IN ITEMS tar gtar)
    unset(tar)
    find_program(tar ${name} NO_CACHE)
    if(tar)
      execute_process(COMMAND "${tar}" --version OUTPUT_VARIABLE version ERROR_QUIET)
      if(version MATCHES "GNU tar\\) ([0-9]+\\.[0-9]+)" AND NOT CMAKE_MATCH_1 VERSION_LESS 1.28)
        set(${out} "${tar}" PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
endfunction()

# Debian's name of this machine's architecture: dpkg's own, or else the release table's entry
# for what uname says.
function(countdown_build_architecture out)
  set(arch "")
  unset(dpkg)
  find_program(dpkg dpkg NO_CACHE)
  if(dpkg)
    execute_process(COMMAND "${dpkg}" --print-architecture OUTPUT_VARIABLE arch
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  endif()
  if(arch STREQUAL "")
    execute_process(COMMAND uname -m OUTPUT_VARIABLE machine OUTPUT_STRIP_TRAILING_WHITESPACE
                    ERROR_QUIET)
    countdown_architecture("${machine}" build)
    set(arch "${build_DEBIAN}")
    if(arch STREQUAL "")
      string(TOLOWER "${machine}" arch)
    endif()
  endif()
  set(${out} "${arch}" PARENT_SCOPE)
endfunction()

# What dpkg says of <path>: the packages that list it (<owners>), and the package that diverts it
# (<diverter>, LOCAL for the administrator) with, where <path> is where a diversion moved a file
# to, the path it came from (<original>):
#   diversion by <package> from: <path>
#   diversion by <package> to: <path>.<suffix>
#   <package>[, <package>]...: <path>
function(_countdown_dpkg_search path owners diverter original)
  set(${owners} "" PARENT_SCOPE)
  set(${diverter} "" PARENT_SCOPE)
  set(${original} "" PARENT_SCOPE)
  # Its diversion lines are translated in other locales.
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env LC_ALL=C dpkg-query --search "${path}"
                  OUTPUT_VARIABLE answer RESULT_VARIABLE result ERROR_QUIET)
  if(NOT result EQUAL 0 OR answer MATCHES "[][;]")
    return()
  endif()
  string(REPLACE "\n" ";" answer "${answer}")
  set(from "")
  foreach(line IN LISTS answer)
    if(line MATCHES "^(local )?diversion (by ([^ ]+) )?(from|to): (.*)$")
      set(by "${CMAKE_MATCH_3}")
      if(CMAKE_MATCH_1)
        set(by LOCAL)
      endif()
      if(CMAKE_MATCH_4 STREQUAL "from")
        set(from "${CMAKE_MATCH_5}")
        if(from STREQUAL path)
          set(${diverter} "${by}" PARENT_SCOPE)
        endif()
      elseif(CMAKE_MATCH_5 STREQUAL path)
        set(${diverter} "${by}" PARENT_SCOPE)
        set(${original} "${from}" PARENT_SCOPE)
      endif()
    elseif(line MATCHES "^(.+): (.*)$" AND CMAKE_MATCH_2 STREQUAL path)
      string(REPLACE ", " ";" list "${CMAKE_MATCH_1}")
      set(${owners} "${list}" PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

# The installed Debian package whose file is at <path>, as "<package>" or "<package>:<arch>";
# empty if no package holds it. A diverted path holds the diverting package's file; the path a
# diversion moved a file to holds that of the package it was moved from.
function(_countdown_dpkg_holder path out)
  _countdown_dpkg_search("${path}" owners diverter original)
  if(NOT original STREQUAL "")
    _countdown_dpkg_search("${original}" owners unused unused)
  endif()
  set(holder "")
  foreach(owner IN LISTS owners)
    string(REGEX REPLACE ":.*" "" name "${owner}")
    if(NOT holder STREQUAL "")
    elseif(NOT original STREQUAL "")
      if(NOT name STREQUAL diverter)
        set(holder "${owner}")
      endif()
    # LOCAL, the administrator's own diversion, leaves a file there that no package holds.
    elseif(diverter STREQUAL "" OR name STREQUAL diverter)
      set(holder "${owner}")
    endif()
  endforeach()
  set(${out} "${holder}" PARENT_SCOPE)
endfunction()

# The package that holds the file at <path>, as "<package>|<version>"; or, where no package
# database knows the file, "|<the program's own --version line>" or "|unknown".
function(countdown_package_of path out)
  set(found "|unknown")
  if(IS_ABSOLUTE "${path}" AND EXISTS "${path}")
    get_filename_component(path "${path}" REALPATH)
    unset(dpkg_query)
    unset(rpm)
    find_program(dpkg_query dpkg-query NO_CACHE)
    find_program(rpm rpm NO_CACHE)
    set(owner "")
    if(dpkg_query)
      # With a merged /usr, dpkg may list a file under the path without it.
      string(REGEX REPLACE "^/usr/" "/" unmerged "${path}")
      foreach(candidate IN ITEMS "${path}" "${unmerged}")
        if(owner STREQUAL "")
          _countdown_dpkg_holder("${candidate}" holder)
          if(NOT holder STREQUAL "")
            execute_process(COMMAND "${dpkg_query}" --show "--showformat=\${Version}" "${holder}"
                            OUTPUT_VARIABLE version RESULT_VARIABLE result ERROR_QUIET)
            string(REGEX REPLACE ":.*" "" holder "${holder}")
            if(result EQUAL 0 AND NOT version STREQUAL "")
              set(owner "${holder}|${version}")
            endif()
          endif()
        endif()
      endforeach()
    endif()
    if(owner STREQUAL "" AND rpm)
      execute_process(COMMAND "${rpm}" -qf --queryformat "%{NAME}|%{VERSION}-%{RELEASE}" "${path}"
                      OUTPUT_VARIABLE answer RESULT_VARIABLE result ERROR_QUIET)
      if(result EQUAL 0 AND answer MATCHES "^[^|\n ]+[|][^|\n ]+$")
        set(owner "${answer}")
      endif()
    endif()
    if(owner STREQUAL "" AND NOT path MATCHES "[.](a|o|so[.0-9]*)$")
      execute_process(COMMAND "${CMAKE_COMMAND}" -E env LC_ALL=C "${path}" --version
                      OUTPUT_VARIABLE answer ERROR_QUIET)
      string(REGEX REPLACE "\n.*" "" answer "${answer}")
      string(STRIP "${answer}" answer)
      if(NOT answer STREQUAL "")
        set(owner "|${answer}")
      endif()
    endif()
    if(NOT owner STREQUAL "")
      set(found "${owner}")
    endif()
  endif()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# The tools that make a release's bytes, each as "<tool>|<package>|<version>" (see
# countdown_package_of), for the packing configured with the CPACK_COUNTDOWN_CXX_COMPILER,
# CPACK_COUNTDOWN_CXX_COMPILER_TARGET and CPACK_COUNTDOWN_STRIP that CPack's config sets.
# The assembler, linker and libraries are the ones that compiler driver uses itself.
function(countdown_release_tools out)
  set(cxx "${CPACK_COUNTDOWN_CXX_COMPILER}")
  set(target "")
  if(CPACK_COUNTDOWN_CXX_COMPILER_TARGET)
    set(target "--target=${CPACK_COUNTDOWN_CXX_COMPILER_TARGET}")
  endif()
  set(tools "compiler|${cxx}")
  foreach(question IN ITEMS "assembler|-print-prog-name=as" "linker|-print-prog-name=ld"
          "C library|-print-file-name=libc.a" "C++ library|-print-file-name=libstdc++.a"
          "compiler runtime|-print-libgcc-file-name")
    string(REPLACE "|" ";" question "${question}")
    list(GET question 0 tool)
    list(GET question 1 flag)
    set(answer "")
    if(EXISTS "${cxx}")
      execute_process(COMMAND "${cxx}" ${target} ${flag} OUTPUT_VARIABLE answer
                      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    endif()
    if(answer AND NOT IS_ABSOLUTE "${answer}")
      unset(program)
      find_program(program "${answer}" NO_CACHE)
      set(answer "${program}")
    endif()
    list(APPEND tools "${tool}|${answer}")
  endforeach()
  countdown_gnu_tar(tar)
  unset(gzip)
  find_program(gzip gzip NO_CACHE)
  unset(dpkg_deb)
  find_program(dpkg_deb dpkg-deb NO_CACHE)
  list(APPEND tools "strip|${CPACK_COUNTDOWN_STRIP}" "CMake|${CMAKE_COMMAND}" "tar|${tar}"
       "gzip|${gzip}" "dpkg-deb|${dpkg_deb}")

  set(found "")
  foreach(entry IN LISTS tools)
    string(REGEX MATCH "^([^|]*)[|](.*)$" entry "${entry}")
    countdown_package_of("${CMAKE_MATCH_2}" package)
    list(APPEND found "${CMAKE_MATCH_1}|${package}")
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()
