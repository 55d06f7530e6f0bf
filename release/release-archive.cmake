# Run by CPack once it has staged the install tree and written its own archive, which it then
# copies out and checksums. CPack's writer lists files in the order the filesystem gives them,
# records the packer as their owner and finds them by globbing the staging path; so the archive
# is written again here from the staged tree with GNU tar, the same bytes wherever and by whomever
# it is packed. Beside it go the Debian package, made from the same staged files, and a build
# record of the tools that made those bytes.

set(_name "${CPACK_PACKAGE_FILE_NAME}")
set(_archive "${CPACK_PACKAGE_FILES}")
set(_staged "${CPACK_TEMPORARY_DIRECTORY}")
get_filename_component(_top "${_staged}" DIRECTORY)
# One Debian package of the same files for each of the architecture's Debian names.
separate_arguments(_deb_archs UNIX_COMMAND "${CPACK_COUNTDOWN_DEBIAN_ARCH}")
set(_debs "")
foreach(_deb_arch IN LISTS _deb_archs)
  list(APPEND _debs
       "${CPACK_OUTPUT_FILE_PREFIX}/${CPACK_PACKAGE_NAME}_${CPACK_COUNTDOWN_DEBIAN_VERSION}_${_deb_arch}.deb")
endforeach()

# Leaves nothing for CPack to copy out and checksum, nor a Debian package.
macro(_refuse)
  file(REMOVE "${_archive}" ${_debs})
  message(FATAL_ERROR ${ARGN})
endmacro()

if(NOT CPACK_COUNTDOWN_STATIC)
  _refuse("The release archive is for any Linux, so its countdown must be static: "
          "configure with -DCOUNTDOWN_STATIC=ON, or use the package preset.")
endif()
if(NOT CPACK_COUNTDOWN_RELEASE_DATE MATCHES "^[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$")
  _refuse("The release date '${CPACK_COUNTDOWN_RELEASE_DATE}' is not a YYYY-MM-DD date.")
endif()

# Every file the install rules installed must be in the staged tree, which tar packs whole; a
# failing tar leaves no archive.
if(NOT EXISTS "${CPACK_COUNTDOWN_MANIFEST}")
  _refuse("CPack's install left no list of installed files: ${CPACK_COUNTDOWN_MANIFEST}")
endif()
file(READ "${CPACK_COUNTDOWN_MANIFEST}" _installed)
string(REPLACE "${_staged}/" "" _installed "${_installed}")
string(REPLACE "\n" ";" _installed "${_installed}")
list(REMOVE_ITEM _installed "")
if(NOT CPACK_COUNTDOWN_PROGRAM IN_LIST _installed)
  _refuse("The archive would hold no ${CPACK_COUNTDOWN_PROGRAM}: the install rules put it elsewhere.")
endif()
foreach(_file IN LISTS _installed)
  if(NOT EXISTS "${_staged}/${_file}")
    _refuse("The archive would miss ${_file}, which the install rules install.")
  endif()
endforeach()

include("${CMAKE_CURRENT_LIST_DIR}/build-tools.cmake")
countdown_gnu_tar(_tar)
find_program(_gzip gzip)
if(NOT _tar OR NOT _gzip)
  _refuse("The release archive needs GNU tar 1.28 or later (for --sort), as tar or gtar, and "
          "gzip: install them.")
endif()

# The date is read by tar; the locale would change the order of names. The modes drop the
# set-group-ID bit, which folders made inside a shared group folder inherit.
set(ENV{LC_ALL} C)
set(_written "${_archive}.part")
execute_process(
  COMMAND "${_tar}" --create --file=- --format=gnu --sort=name --owner=0 --group=0
          --numeric-owner --mode=u=rwX,go=rX,ug-s "--mtime=${CPACK_COUNTDOWN_RELEASE_DATE} 00:00Z"
          "--directory=${_top}" -- "${_name}"
  COMMAND "${_gzip}" -9n
  OUTPUT_FILE "${_written}"
  ERROR_VARIABLE _error
  RESULTS_VARIABLE _results)
# tar only warns about a date that does not exist, so anything it says is taken as a failure.
if(NOT _results STREQUAL "0;0" OR NOT _error STREQUAL "")
  file(REMOVE "${_written}")
  string(REGEX REPLACE "\n.*" "" _error "${_error}")
  if(_error MATCHES "date format")
    _refuse("The release date '${CPACK_COUNTDOWN_RELEASE_DATE}' is no day on the calendar: ${_error}")
  endif()
  _refuse("Packing ${_name} failed (tar and gzip exited with ${_results}): ${_error}")
endif()
file(RENAME "${_written}" "${_archive}")

countdown_release_tools(_tools)
include("${CMAKE_CURRENT_LIST_DIR}/debian-package.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/build-record.cmake")
foreach(_deb IN LISTS _debs)
  message(STATUS "Debian package: ${_deb}")
endforeach()
message(STATUS "Build record: ${CPACK_OUTPUT_FILE_PREFIX}/${_name}.buildinfo")
