# The build record beside the release archive, in the syntax of Debian's .buildinfo (deb822, as
# deb-buildinfo(5) lays it out), not its format: the checksums of the archive and of the Debian
# packages, the packages and versions of the tools that made their bytes, and the commit, so that
# anyone can rebuild them. There is no Format field, nor Installed-Build-Depends, which
# deb-buildinfo(5) makes every package the build could see, with their dependencies, which vary
# with whatever else a machine has installed. It holds no dates, paths, host or user names, so it
# too is the same from every packing. Included by release-archive.cmake, after the tools' lookup
# (_tools) and debian-package.cmake (_debs, the packages' paths).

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

# Each tool's package, and each package once with its version, sorted.
set(_tool_lines "")
set(_depends "")
foreach(_tool IN LISTS _tools)
  string(REPLACE "|" ";" _tool "${_tool}")
  list(GET _tool 0 _what)
  list(GET _tool 1 _package)
  list(GET _tool 2 _version)
  if(_package STREQUAL "")
    string(APPEND _tool_lines "\n ${_what}: ${_version}")
  else()
    string(APPEND _tool_lines "\n ${_what}: ${_package}")
    list(APPEND _depends "${_package} (= ${_version})")
  endif()
endforeach()
list(SORT _depends)
list(REMOVE_DUPLICATES _depends)
list(JOIN _depends ",\n " _depends)
if(NOT _depends STREQUAL "")
  set(_depends "\n ${_depends}")
endif()

set(_record "Source: ${CPACK_PACKAGE_NAME}\nBinary: ${CPACK_PACKAGE_NAME}\n")
string(APPEND _record "Architecture: ${CPACK_COUNTDOWN_DEBIAN_ARCH}\n"
                      "Version: ${CPACK_PACKAGE_VERSION}\n")
# The archive first, then each package, in the order of their names.
list(SORT _debs)
set(_recorded "${_archive}" ${_debs})
foreach(_sum IN ITEMS Md5 Sha1 Sha256)
  string(TOUPPER "${_sum}" _algorithm)
  string(APPEND _record "Checksums-${_sum}:")
  foreach(_file IN LISTS _recorded)
    file(${_algorithm} "${_file}" _hash)
    file(SIZE "${_file}" _size)
    get_filename_component(_file "${_file}" NAME)
    string(APPEND _record "\n ${_hash} ${_size} ${_file}")
  endforeach()
  string(APPEND _record "\n")
endforeach()
countdown_build_architecture(_build_arch)
# The Debian release the packing machine runs, whose suites hold the newest libraries it links.
set(_suite unknown)
foreach(_file IN ITEMS /etc/os-release /usr/lib/os-release)
  if(_suite STREQUAL "unknown" AND EXISTS "${_file}")
    file(STRINGS "${_file}" _codename REGEX "^VERSION_CODENAME=")
    if(_codename MATCHES "^VERSION_CODENAME=\"?([a-z][-a-z0-9]*)\"?$")
      set(_suite "${CMAKE_MATCH_1}")
    endif()
  endif()
endforeach()
string(APPEND _record "Build-Architecture: ${_build_arch}\n"
                      "X-Countdown-Suite: ${_suite}\n"
                      "X-Countdown-Packages:${_depends}\n"
                      "X-Countdown-Commit: ${_commit}\n"
                      "X-Countdown-Tools:${_tool_lines}\n")
file(WRITE "${CPACK_OUTPUT_FILE_PREFIX}/${_name}.buildinfo" "${_record}")
