# cmake [-D KNOWN_BAD=<patch>] -P ci/news.cmake: the reader of NEWS.md (release/news.cmake), or
# a scratch copy of it with a guard's patch applied, on changes that hold what CMake's lists and
# regular expressions read specially. As RELEASING.md lays NEWS out, each release is kept and
# each item is read as written, a continuation joined to it by one blank.
cmake_minimum_required(VERSION 3.25)
set(work "$ENV{TMPDIR}")
if(work STREQUAL "")
  set(work /tmp)
endif()
string(RANDOM LENGTH 12 name)
set(work "${work}/news-${name}")
file(MAKE_DIRECTORY "${work}/release")
file(COPY_FILE "${CMAKE_CURRENT_LIST_DIR}/../release/news.cmake" "${work}/release/news.cmake")
if(KNOWN_BAD)
  execute_process(COMMAND patch --quiet -p1 -i "${KNOWN_BAD}" WORKING_DIRECTORY "${work}"
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${KNOWN_BAD} does not apply to release/news.cmake")
  endif()
endif()
include("${work}/release/news.cmake")
# Says why on a line of its own, as a guard's REJECTS reads it, then fails.
macro(fail why)
  file(REMOVE_RECURSE "${work}")
  message(NOTICE "FAILED: ${why}")
  message(FATAL_ERROR "NEWS is not read as RELEASING.md lays it out.")
endmacro()

set(news [==[# News

## 1.2.0 (2027-01-04)

- Reads a lone [ as text
- See [the release
  notes](RELEASING.md) first
- Ends in a backslash \
- Keeps \1, \\ and a; semicolon

## 1.1.0 (2027-01-03)

- Older
]==])
set(expected_0 [==[Reads a lone [ as text
See [the release notes](RELEASING.md) first
Ends in a backslash \
Keeps \1, \\ and a; semicolon
]==])
set(expected_1 "Older\n")

file(WRITE "${work}/NEWS.md" "${news}")
countdown_news("${work}/NEWS.md" read)
if(NOT read_ERROR STREQUAL "")
  fail("NEWS is refused: ${read_ERROR}")
endif()
if(NOT read_VERSIONS STREQUAL "1.2.0;1.1.0" OR NOT read_DATES STREQUAL "2027-01-04;2027-01-03")
  fail("NEWS gives the releases '${read_VERSIONS}' of '${read_DATES}', not 1.2.0 of 2027-01-04 and 1.1.0 of 2027-01-03")
endif()
foreach(n IN ITEMS 0 1)
  if(NOT read_CHANGES_${n} STREQUAL expected_${n})
    string(REPLACE "\n" " | " got "${read_CHANGES_${n}}")
    string(REPLACE "\n" " | " want "${expected_${n}}")
    fail("release ${n} (from 0, newest first) has the changes '${got}', not '${want}'")
  endif()
endforeach()
file(REMOVE_RECURSE "${work}")
message(STATUS "NEWS read as written: 1.2.0 with 4 items, 1.1.0 with 1")
