# Run by CPack on the staged files before it packs them, so that an archive depends only on what
# is packed: not on the umask, the build's clock or the folder it was built in.

# Modes as the install rules mean them, whatever umask the staged folders were made under.
file(GLOB_RECURSE _files LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(_path IN LISTS _files)
  if(IS_DIRECTORY "${_path}" OR _path MATCHES "/bin/[^/]+$")
    file(CHMOD "${_path}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
         GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  else()
    file(CHMOD "${_path}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()
endforeach()

# Every file dated at midnight UTC of the release day; the archive writer honours
# SOURCE_DATE_EPOCH. Days from the civil date, by the usual era arithmetic.
if(NOT CPACK_COUNTDOWN_RELEASE_DATE MATCHES "^([0-9][0-9][0-9][0-9])-0?([0-9]+)-0?([0-9]+)$")
  message(FATAL_ERROR "the release date '${CPACK_COUNTDOWN_RELEASE_DATE}' is not YYYY-MM-DD")
endif()
set(_y ${CMAKE_MATCH_1})
set(_m ${CMAKE_MATCH_2})
set(_d ${CMAKE_MATCH_3})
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
