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

# Every date the release carries is the release commit's time; the Debian changelog's earlier
# entries are dated their days in NEWS.md, at 00:00 UTC, whose newest entry must be this version.
include("${CMAKE_CURRENT_LIST_DIR}/news.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/release-time.cmake")
countdown_news("${CPACK_COUNTDOWN_NEWS}" _news)
if(NOT _news_ERROR STREQUAL "")
  _refuse("${_news_ERROR}")
endif()
list(GET _news_VERSIONS 0 _newest)
if(NOT _newest STREQUAL CPACK_PACKAGE_VERSION)
  _refuse("The newest entry of ${CPACK_COUNTDOWN_NEWS} is ${_newest}, not this version "
          "${CPACK_PACKAGE_VERSION}: give the release its entry there, at the top.")
endif()
countdown_release_time("${CPACK_COUNTDOWN_SOURCE_DIR}" _time)
if(_time STREQUAL "")
  _refuse("${_time_ERROR}")
endif()
# Each release's date as seconds and as a changelog gives it: this one's commit time, the
# earlier ones' days.
set(_news_times "")
set(_news_changelog_dates "")
foreach(_version _date IN ZIP_LISTS _news_VERSIONS _news_DATES)
  set(_whens "${_date} 00:00Z")
  if(_version STREQUAL CPACK_PACKAGE_VERSION)
    list(APPEND _whens "@${_time}")
  endif()
  foreach(_when IN LISTS _whens)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env LC_ALL=C TZ=UTC
                            date --utc "--date=${_when}" "+%s|%a, %d %b %Y %H:%M:%S %z"
                    OUTPUT_VARIABLE _both OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE _result ERROR_QUIET)
    if(NOT _result EQUAL 0 OR NOT _both MATCHES "^([0-9]+)[|](.+)$")
      _refuse("${CPACK_COUNTDOWN_NEWS} dates ${_version} ${_date}, which is no day on the "
              "calendar GNU date knows.")
    endif()
  endforeach()
  list(APPEND _news_times "${CMAKE_MATCH_1}")
  list(APPEND _news_changelog_dates "${CMAKE_MATCH_2}")
endforeach()
# lintian refuses a changelog whose newest entry is not later than the one before.
list(LENGTH _news_times _count)
if(_count GREATER 1)
  list(GET _news_times 1 _previous)
  if(NOT _time GREATER _previous)
    list(GET _news_VERSIONS 1 _version)
    _refuse("The release commit's time (@${_time}) is not after the day of ${_version}, the "
            "release before it in ${CPACK_COUNTDOWN_NEWS}.")
  endif()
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

# The locale would change the order of names. The modes drop the
# set-group-ID bit, which folders made inside a shared group folder inherit.
set(ENV{LC_ALL} C)
set(_written "${_archive}.part")
execute_process(
  COMMAND "${_tar}" --create --file=- --format=gnu --sort=name --owner=0 --group=0
          --numeric-owner --mode=u=rwX,go=rX,ug-s "--mtime=@${_time}"
          "--directory=${_top}" -- "${_name}"
  COMMAND "${_gzip}" -9n
  OUTPUT_FILE "${_written}"
  ERROR_VARIABLE _error
  RESULTS_VARIABLE _results)
# Anything tar says, even a warning, is taken as a failure.
if(NOT _results STREQUAL "0;0" OR NOT _error STREQUAL "")
  file(REMOVE "${_written}")
  string(REGEX REPLACE "\n.*" "" _error "${_error}")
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
