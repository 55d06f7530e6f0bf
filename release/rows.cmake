# cmake -P release/rows.cmake: the rows of the architectures' table, one a line, as
# "<archive name>|<package preset>|<Debian names, blank-separated>", for the release command.
cmake_policy(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/../cmake/architectures.cmake")
countdown_architecture_names(names)
set(lines "")
foreach(name IN LISTS names)
  countdown_architecture(${name} row)
  list(APPEND lines "${row_NAME}|${row_PRESET}|${row_DEBIAN}")
endforeach()
list(JOIN lines "\n" text)
execute_process(COMMAND "${CMAKE_COMMAND}" -E echo "${text}")
