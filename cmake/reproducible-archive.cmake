# Run by CPack on the staged files before it packs them, so that an archive depends only on what
# is packed: not on the umask, the build's clock or the folder it was built in.

# A source archive packs the tree as it stands.
if(DEFINED CPACK_INSTALLED_DIRECTORIES)
  return()
endif()

if(NOT CPACK_COUNTDOWN_STATIC)
  message(FATAL_ERROR "The release archive is for any Linux, so its countdown must be static: "
                      "configure with -DCOUNTDOWN_STATIC=ON, or use the package preset.")
endif()
execute_process(COMMAND id -u OUTPUT_VARIABLE _uid OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT _uid STREQUAL "0")
  message(STATUS "countdown: packing as user ${_uid}, whom the archive records as its files' "
                 "owner; for root-owned files, pack as root or under 'unshare -r'.")
endif()

# The install rules set the files' modes, but folders are made under the umask.
file(GLOB_RECURSE _folders LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(_path IN LISTS _folders)
  if(IS_DIRECTORY "${_path}")
    file(CHMOD "${_path}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
         GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()

# Every file dated at midnight UTC of the release day; the archive writer honours
# SOURCE_DATE_EPOCH. Days from the civil date, by the usual era arithmetic.
if(NOT CPACK_COUNTDOWN_RELEASE_DATE MATCHES "^([0-9][0-9][0-9][0-9])-([01][0-9])-([0-3][0-9])$"
   OR CMAKE_MATCH_2 LESS 1 OR CMAKE_MATCH_2 GREATER 12
   OR CMAKE_MATCH_1 LESS 1970 OR CMAKE_MATCH_3 LESS 1 OR CMAKE_MATCH_3 GREATER 31)
  message(FATAL_ERROR "The release date '${CPACK_COUNTDOWN_RELEASE_DATE}' is not a YYYY-MM-DD "
                      "date from 1970 on.")
endif()
set(_y ${CMAKE_MATCH_1})
set(_m ${CMAKE_MATCH_2})
set(_d ${CMAKE_MATCH_3})
# Leading zeros stripped, so that no month or day is read as octal.
string(REGEX REPLACE "^0" "" _m "${_m}")
string(REGEX REPLACE "^0" "" _d "${_d}")
if(_m LESS_EQUAL 2)
  math(EXPR _y "${_y} - 1")
  math(EXPR _m "${_m} + 9")
else()
  math(EXPR _m "${_m} - 3")
endif()
math(EXPR _era "${_y} / 400")
math(EXPR _yoe "${_y} - ${_era} * 400")
math(EXPR _doy "(153 * ${_m} + 2) / 5 + ${_d} - 1")
math(EXPR _doe "${_yoe} * 365 + ${_yoe} / 4 - ${_yoe} / 100 + ${_doy}")
math(EXPR _epoch "(${_era} * 146097 + ${_doe} - 719468) * 86400")
set(ENV{SOURCE_DATE_EPOCH} ${_epoch})
# Read back, which also turns away a day that does not exist, such as 02-31.
string(TIMESTAMP _back "%Y-%m-%d" UTC)
if(NOT _back STREQUAL CPACK_COUNTDOWN_RELEASE_DATE)
  message(FATAL_ERROR "The release date '${CPACK_COUNTDOWN_RELEASE_DATE}' names no day on the calendar.")
endif()
