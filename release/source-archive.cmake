# cmake -D SOURCE_DIR=<checkout> -D NAME=<name-version> -D OUTPUT_DIR=<folder> -P source-archive.cmake
# Writes <NAME>.tar.gz and its checksum: the files git tracks in the checked-out commit, under
# NAME/. gzip rather than git's own compressor, whose bytes changed between git versions.

find_program(_git git)
if(_git)
  execute_process(COMMAND "${_git}" rev-parse --show-toplevel WORKING_DIRECTORY "${SOURCE_DIR}"
                  OUTPUT_VARIABLE _toplevel OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE _result ERROR_VARIABLE _why ERROR_STRIP_TRAILING_WHITESPACE)
endif()
get_filename_component(_source "${SOURCE_DIR}" REALPATH)
if(_toplevel)
  get_filename_component(_toplevel "${_toplevel}" REALPATH)
endif()
if(NOT _git OR NOT _result EQUAL 0 OR NOT _toplevel STREQUAL _source)
  set(_what "${SOURCE_DIR} is not one.")
  if(NOT _git)
    set(_what "git is not installed: install it (Debian: apt-get install git).")
  elseif(_why)
    # git's own reason, such as a checkout it will not read as owned by another user.
    string(REGEX REPLACE "\n.*" "" _why "${_why}")
    set(_what "git cannot read ${SOURCE_DIR} as one: ${_why}")
  endif()
  message(FATAL_ERROR "The source archive is made from a git checkout of countdown, and ${_what}")
endif()

set(_archive "${OUTPUT_DIR}/${NAME}.tar.gz")
# The user's settings must not change the bytes: no line-ending conversion, git's default modes.
execute_process(
  COMMAND "${_git}" -c core.autocrlf=false -c tar.umask=0002 archive --format=tar
          "--prefix=${NAME}/" HEAD
  COMMAND gzip -9n
  WORKING_DIRECTORY "${SOURCE_DIR}"
  OUTPUT_FILE "${_archive}.part"
  ERROR_VARIABLE _error
  RESULTS_VARIABLE _results)
if(NOT _results STREQUAL "0;0")
  file(REMOVE "${_archive}.part")
  string(REGEX REPLACE "\n.*" "" _error "${_error}")
  message(FATAL_ERROR "git archive failed: ${_error} (${_results})")
endif()
file(RENAME "${_archive}.part" "${_archive}")
file(SHA256 "${_archive}" _sha256)
file(WRITE "${_archive}.sha256" "${_sha256}  ${NAME}.tar.gz\n")
message(STATUS "Source archive: ${_archive}")
