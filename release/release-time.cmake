# countdown_release_time(<source dir> <variable>): the release commit's time, in seconds since 1970,
# which every date of a release is: later for every release, even two made on one day. It is
# read from git, or outside git from release/commit-time, which git archive fills in
# (export-subst). Where neither has it, <variable> is empty and <variable>_ERROR says why.
function(countdown_release_time source variable)
  set(time "")
  set(error "")
  set(substituted "")
  if(EXISTS "${source}/release/commit-time")
    file(READ "${source}/release/commit-time" substituted LIMIT 64)
  endif()
  if(substituted MATCHES "^([0-9]+)\n?$")
    set(time "${CMAKE_MATCH_1}")
  else()
    find_program(_countdown_git git)
    if(_countdown_git)
      execute_process(COMMAND "${_countdown_git}" rev-parse --show-toplevel
                      WORKING_DIRECTORY "${source}" OUTPUT_VARIABLE toplevel
                      OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result ERROR_VARIABLE why
                      ERROR_STRIP_TRAILING_WHITESPACE)
      get_filename_component(real "${source}" REALPATH)
      if(result EQUAL 0)
        get_filename_component(toplevel "${toplevel}" REALPATH)
      endif()
      # Only the source tree's own repository, not one it happens to be unpacked into.
      if(result EQUAL 0 AND toplevel STREQUAL real)
        execute_process(COMMAND "${_countdown_git}" log -1 --format=%ct HEAD
                        WORKING_DIRECTORY "${source}" OUTPUT_VARIABLE time
                        OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result ERROR_VARIABLE why
                        ERROR_STRIP_TRAILING_WHITESPACE)
      endif()
      if(NOT result EQUAL 0 AND EXISTS "${source}/.git")
        string(REGEX REPLACE "\n.*" "" why "${why}")
        set(error "git cannot read the release commit's time in ${source}: ${why}")
      endif()
    endif()
    if(NOT time MATCHES "^[0-9]+$" AND error STREQUAL "")
      string(CONCAT error "No release time is known: ${source} is neither a git checkout of "
                "countdown nor its unpacked source archive, whose release/commit-time git "
                "archive fills in.")
    endif()
  endif()
  if(NOT time MATCHES "^[0-9]+$")
    set(time "")
  endif()
  set(${variable} "${time}" PARENT_SCOPE)
  set(${variable}_ERROR "${error}" PARENT_SCOPE)
endfunction()
