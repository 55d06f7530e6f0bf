# The build record beside the release archive: the commit and the versions of the tools that
# made its bytes, so that anyone can rebuild them. It holds no dates, paths, host or user names,
# so it too is the same from every packing. Included by release-archive.cmake.

find_program(_dpkg_query dpkg-query)
find_program(_rpm rpm)

# "<package> <version>" of the installed package that holds a file, or the program's own
# version where no package database knows the file.
function(_version_of path out)
  set(_found "unknown")
  if(IS_ABSOLUTE "${path}" AND EXISTS "${path}")
    get_filename_component(path "${path}" REALPATH)
    # With a merged /usr, dpkg may list a file under the path without it.
    string(REGEX REPLACE "^/usr/" "/" _unmerged "${path}")
    set(_owner "")
    foreach(_candidate IN ITEMS "${path}" "${_unmerged}")
      if(_dpkg_query AND _owner STREQUAL "")
        execute_process(COMMAND "${_dpkg_query}" --search "${_candidate}"
                        OUTPUT_VARIABLE _owner RESULT_VARIABLE _result ERROR_QUIET)
        if(_result EQUAL 0 AND _owner MATCHES "^([^:, ]+)")
          execute_process(COMMAND "${_dpkg_query}" --show "--showformat=\${Package} \${Version}"
                          "${CMAKE_MATCH_1}" OUTPUT_VARIABLE _owner ERROR_QUIET)
        else()
          set(_owner "")
        endif()
      endif()
    endforeach()
    if(_rpm AND _owner STREQUAL "")
      execute_process(COMMAND "${_rpm}" -qf --queryformat "%{NAME} %{VERSION}-%{RELEASE}" "${path}"
                      OUTPUT_VARIABLE _owner RESULT_VARIABLE _result ERROR_QUIET)
      if(NOT _result EQUAL 0)
        set(_owner "")
      endif()
    endif()
    if(_owner STREQUAL "" AND NOT path MATCHES "[.](a|o|so[.0-9]*)$")
      execute_process(COMMAND "${path}" --version OUTPUT_VARIABLE _owner ERROR_QUIET)
      string(REGEX REPLACE "\n.*" "" _owner "${_owner}")
    endif()
    string(STRIP "${_owner}" _owner)
    if(NOT _owner STREQUAL "")
      set(_found "${_owner}")
    endif()
  endif()
  set(${out} "${_found}" PARENT_SCOPE)
endfunction()

# What the compiler driver would use itself: its assembler, linker and libraries.
set(_cxx "${CPACK_COUNTDOWN_CXX_COMPILER}")
set(_cxx_target "")
if(CPACK_COUNTDOWN_CXX_COMPILER_TARGET)
  set(_cxx_target "--target=${CPACK_COUNTDOWN_CXX_COMPILER_TARGET}")
endif()
function(_driver_says question out)
  execute_process(COMMAND "${_cxx}" ${_cxx_target} ${question} OUTPUT_VARIABLE _answer
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(_answer AND NOT IS_ABSOLUTE "${_answer}")
    find_program(_program_${_answer} "${_answer}")
    set(_answer "${_program_${_answer}}")
  endif()
  set(${out} "${_answer}" PARENT_SCOPE)
endfunction()
_driver_says(-print-prog-name=as _as)
_driver_says(-print-prog-name=ld _ld)
_driver_says(-print-file-name=libc.a _libc)
_driver_says(-print-file-name=libstdc++.a _libstdcxx)
_driver_says(-print-libgcc-file-name _libgcc)

set(_commit unknown)
find_program(_git git)
if(_git)
  execute_process(COMMAND "${_git}" rev-parse --show-toplevel HEAD
                  WORKING_DIRECTORY "${CPACK_COUNTDOWN_SOURCE_DIR}"
                  OUTPUT_VARIABLE _head RESULT_VARIABLE _result ERROR_VARIABLE _why)
  # A checkout git will not read, such as one owned by another user, is said, not hidden.
  if(NOT _result EQUAL 0 AND EXISTS "${CPACK_COUNTDOWN_SOURCE_DIR}/.git")
    string(REGEX REPLACE "\n.*" "" _why "${_why}")
    message(WARNING "The build record's commit is unknown: ${_why}")
  endif()
  # Only the source tree's own repository, not one it happens to be unpacked into.
  if(_result EQUAL 0 AND _head MATCHES "^([^\n]+)\n([0-9a-f]+)\n$")
    set(_hash "${CMAKE_MATCH_2}")
    get_filename_component(_toplevel "${CMAKE_MATCH_1}" REALPATH)
    get_filename_component(_source "${CPACK_COUNTDOWN_SOURCE_DIR}" REALPATH)
    if(_toplevel STREQUAL _source)
      set(_commit "${_hash}")
      execute_process(COMMAND "${_git}" status --porcelain --untracked-files=no
                      WORKING_DIRECTORY "${_source}" OUTPUT_VARIABLE _changes ERROR_QUIET)
      if(NOT _changes STREQUAL "")
        string(APPEND _commit " with uncommitted changes")
      endif()
    endif()
  endif()
endif()

file(SHA256 "${_archive}" _sha256)
set(_record "countdown ${CPACK_PACKAGE_VERSION} build record\n")
string(APPEND _record "commit: ${_commit}\n" "archive: ${_name}.tar.gz\n" "sha256: ${_sha256}\n")
foreach(_role IN ITEMS "compiler;${_cxx}" "assembler;${_as}" "linker;${_ld}"
        "C library;${_libc}" "C++ library;${_libstdcxx}" "compiler runtime;${_libgcc}"
        "strip;${CPACK_COUNTDOWN_STRIP}" "CMake;${CMAKE_COMMAND}" "tar;${_tar}" "gzip;${_gzip}")
  list(GET _role 0 _what)
  list(GET _role 1 _path)
  _version_of("${_path}" _version)
  string(APPEND _record "${_what}: ${_version}\n")
endforeach()
file(WRITE "${CPACK_OUTPUT_FILE_PREFIX}/${_name}.buildinfo" "${_record}")
