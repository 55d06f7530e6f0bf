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

# The installed Debian package whose file is at <path>, as "<package>|<version>"; empty if none
# is. <search> is what dpkg-query --search said of every path asked about, after a line feed. A
# path that a package diverts holds the diverting package's file; one the administrator diverts
# (LOCAL), or where a diversion moved a file to (its own true name), no package's that dpkg can
# name.
function(_countdown_dpkg_holder path search out)
  set(${out} "" PARENT_SCOPE)
  execute_process(COMMAND dpkg-divert --listpackage "${path}" OUTPUT_VARIABLE holder
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(holder STREQUAL "")
    # Its line, "<package>[:<arch>][, <package>...]: <path>"; a diversion's line starts
    # "diversion by".
    string(FIND "${search}" ": ${path}\n" at)
    if(at GREATER 0)
      string(SUBSTRING "${search}" 0 ${at} before)
      string(FIND "${before}" "\n" start REVERSE)
      math(EXPR start "${start} + 1")
      string(SUBSTRING "${before}" ${start} -1 line)
      if(NOT line MATCHES "^diversion by " AND line MATCHES "^([^ ,]+)")
        set(holder "${CMAKE_MATCH_1}")
      endif()
    endif()
  elseif(holder STREQUAL "LOCAL")
    return()
  else()
    execute_process(COMMAND dpkg-divert --truename "${path}" OUTPUT_VARIABLE truename
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(truename STREQUAL path)
      return()
    endif()
  endif()
  if(NOT holder STREQUAL "")
    # The version of the architecture's package that dpkg named, if it named one.
    execute_process(COMMAND dpkg-query --show "--showformat=\${Version}" "${holder}"
                    OUTPUT_VARIABLE version RESULT_VARIABLE result ERROR_QUIET)
    # Another architecture's package keeps its name with the architecture (libc6-dev:arm64), as
    # apt-get installs it by that name.
    get_property(native GLOBAL PROPERTY COUNTDOWN_DPKG_ARCHITECTURE)
    if(NOT native)
      execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE native
                      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      set_property(GLOBAL PROPERTY COUNTDOWN_DPKG_ARCHITECTURE "${native}")
    endif()
    string(REGEX MATCH ":([^:]*)$" qualifier "${holder}")
    if(CMAKE_MATCH_1 STREQUAL native OR CMAKE_MATCH_1 STREQUAL "all")
      string(REGEX REPLACE ":.*" "" holder "${holder}")
    endif()
    if(result EQUAL 0 AND NOT version STREQUAL "")
      set(${out} "${holder}|${version}" PARENT_SCOPE)
    endif()
  endif()
endfunction()

# The paths dpkg may list the file at <path> under: its real path, and, with a merged /usr, that
# path without /usr; none where it is no file.
function(_countdown_dpkg_paths path out)
  set(${out} "" PARENT_SCOPE)
  if(IS_ABSOLUTE "${path}" AND EXISTS "${path}")
    get_filename_component(path "${path}" REALPATH)
    string(REGEX REPLACE "^/usr/" "/" unmerged "${path}")
    set(${out} "${path}" "${unmerged}" PARENT_SCOPE)
  endif()
endfunction()

# The fetched package (cmake/cross.cmake, CPACK_COUNTDOWN_CROSS_LIBRARIES_DIR) whose file is at
# <path>, as "<package>:<architecture>|<version>", read from the .deb itself, as dpkg has not
# installed it; empty if none is.
function(_countdown_fetched_holder path out)
  set(${out} "" PARENT_SCOPE)
  set(dir "${CPACK_COUNTDOWN_CROSS_LIBRARIES_DIR}")
  if(NOT dir STREQUAL "")
    get_filename_component(dir "${dir}" REALPATH)
  endif()
  string(LENGTH "${dir}/root/" length)
  string(SUBSTRING "${path}" 0 ${length} start)
  if(dir STREQUAL "" OR NOT start STREQUAL "${dir}/root/")
    return()
  endif()
  string(SUBSTRING "${path}" ${length} -1 relative)
  file(STRINGS "${dir}/debs" debs)
  foreach(deb IN LISTS debs)
    set(deb "${dir}/${deb}")
    execute_process(COMMAND dpkg-deb --contents "${deb}" OUTPUT_VARIABLE contents ERROR_QUIET)
    string(FIND "${contents}\n" " ./${relative}\n" at)
    if(at GREATER -1)
      execute_process(COMMAND dpkg-deb --show
                              "--showformat=\${Package}:\${Architecture}|\${Version}" "${deb}"
                      OUTPUT_VARIABLE holder ERROR_QUIET)
      set(${out} "${holder}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

# The package that holds the file at <path>, as "<package>|<version>"; or, where dpkg knows no
# package of it, "|<the program's own --version line>" or "|unknown". <search> as above.
function(countdown_package_of path search out)
  set(found "|unknown")
  _countdown_dpkg_paths("${path}" candidates)
  foreach(candidate IN LISTS candidates)
    if(found STREQUAL "|unknown")
      _countdown_fetched_holder("${candidate}" holder)
      if(NOT holder STREQUAL "")
        set(found "${holder}")
        break()
      endif()
      _countdown_dpkg_holder("${candidate}" "${search}" holder)
      if(NOT holder STREQUAL "")
        set(found "${holder}")
      endif()
    endif()
  endforeach()
  if(found STREQUAL "|unknown" AND NOT candidates STREQUAL "")
    list(GET candidates 0 real)
    if(NOT real MATCHES "[.](a|o|so[.0-9]*)$")
      execute_process(COMMAND "${CMAKE_COMMAND}" -E env LC_ALL=C "${real}" --version
                      OUTPUT_VARIABLE answer ERROR_QUIET)
      string(REGEX REPLACE "\n.*" "" answer "${answer}")
      string(STRIP "${answer}" answer)
      if(NOT answer STREQUAL "")
        set(found "|${answer}")
      endif()
    endif()
  endif()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# The file of the library that the program at <path> loads, its name matching <pattern>; or the
# program itself, which then holds what it does, where it loads none.
function(_countdown_loaded path pattern out)
  set(${out} "${path}" PARENT_SCOPE)
  if(EXISTS "${path}")
    execute_process(COMMAND ldd "${path}" OUTPUT_VARIABLE loaded ERROR_QUIET)
    if(loaded MATCHES "[ \t]${pattern} => ([^ \n]+)")
      set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
    endif()
  endif()
endfunction()

# The tools that make a release's bytes, each as "<tool>|<package>|<version>" (see
# countdown_package_of), for the packing configured with the CPACK_COUNTDOWN_CXX_COMPILER,
# CPACK_COUNTDOWN_CXX_COMPILER_TARGET, CPACK_COUNTDOWN_CXX_LINK_OPTIONS, CPACK_COUNTDOWN_STRIP and
# CPACK_COUNTDOWN_CROSS_LIBRARIES_DIR that CPack's config sets.
# The assembler, linker and libraries are the ones that compiler driver uses itself; besides
# them, the BFD library the linker writes the program with, and the xz library (liblzma) with
# which dpkg-deb compresses the package.
function(countdown_release_tools out)
  set(cxx "${CPACK_COUNTDOWN_CXX_COMPILER}")
  set(target "")
  if(CPACK_COUNTDOWN_CXX_COMPILER_TARGET)
    set(target "--target=${CPACK_COUNTDOWN_CXX_COMPILER_TARGET}")
  endif()
  # Asked with the link options of the build, which choose the libraries.
  list(APPEND target ${CPACK_COUNTDOWN_CXX_LINK_OPTIONS})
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
    if(tool STREQUAL "linker")
      set(linker "${answer}")
    endif()
  endforeach()
  countdown_gnu_tar(tar)
  unset(gzip)
  find_program(gzip gzip NO_CACHE)
  unset(dpkg_deb)
  find_program(dpkg_deb dpkg-deb NO_CACHE)
  _countdown_loaded("${linker}" "libbfd-[^ ]*[.]so" bfd)
  _countdown_loaded("${dpkg_deb}" "liblzma[.]so[.][0-9]+" lzma)
  list(APPEND tools "strip|${CPACK_COUNTDOWN_STRIP}" "CMake|${CMAKE_COMMAND}" "tar|${tar}"
       "gzip|${gzip}" "dpkg-deb|${dpkg_deb}" "BFD library|${bfd}" "xz library|${lzma}")

  # One search for all: dpkg-query reads every package's file list each time it is asked.
  set(paths "")
  foreach(entry IN LISTS tools)
    string(REGEX MATCH "^([^|]*)[|](.*)$" entry "${entry}")
    _countdown_dpkg_paths("${CMAKE_MATCH_2}" candidates)
    list(APPEND paths ${candidates})
  endforeach()
  set(search "")
  if(NOT paths STREQUAL "")
    list(REMOVE_DUPLICATES paths)
    execute_process(COMMAND dpkg-query --search ${paths} OUTPUT_VARIABLE search ERROR_QUIET)
  endif()
  set(found "")
  foreach(entry IN LISTS tools)
    string(REGEX MATCH "^([^|]*)[|](.*)$" entry "${entry}")
    countdown_package_of("${CMAKE_MATCH_2}" "\n${search}" package)
    list(APPEND found "${CMAKE_MATCH_1}|${package}")
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# Run as a script, for the release check (release/check.sh). With COUNTDOWN_CPACK_CONFIG, a
# configured tree's CPackConfig.cmake: the tools its packing would record, a line each. With
# COUNTDOWN_ARCHITECTURE, a record's Architecture: the archive name, package preset, triplet,
# packages and fetched packages (blank-separated) of the row that packs it, empty where none does,
# then this machine's architecture, a line each; the row is read from COUNTDOWN_TABLE, where given,
# an older commit's table.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(DEFINED COUNTDOWN_CPACK_CONFIG)
    include("${COUNTDOWN_CPACK_CONFIG}")
    countdown_release_tools(lines)
  else()
    countdown_build_architecture(build)
    if(COUNTDOWN_TABLE)
      include("${COUNTDOWN_TABLE}")
    endif()
    countdown_architecture("${COUNTDOWN_ARCHITECTURE}" row)
    list(JOIN row_PACKAGES " " packages)
    list(JOIN row_FETCHED " " fetched)
    set(lines "" "" "" "" "")
    if(row_DEBIAN STREQUAL COUNTDOWN_ARCHITECTURE)
      set(lines "${row_NAME}" "${row_PRESET}" "${row_TRIPLET}" "${packages}" "${fetched}")
    endif()
    list(APPEND lines "${build}")
  endif()
  list(JOIN lines "\n" text)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${text}")
endif()
