# What the options ask of every target. Included once the options are declared.

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
endif()

# The three-way options, in any case; AUTO decides from what this machine has, at every configure.
set(_values AUTO ON OFF)
foreach(_option IN ITEMS COUNTDOWN_STATIC COUNTDOWN_TESTS COUNTDOWN_BENCH)
  set_property(CACHE ${_option} PROPERTY STRINGS ${_values})
  string(TOUPPER "${${_option}}" ${_option}) # read in upper case from here on
  if(NOT ${_option} IN_LIST _values)
    message(FATAL_ERROR "${_option} is '$CACHE{${_option}}': use AUTO, ON or OFF.")
  endif()
endforeach()

# Language level and warnings, for every target of the project.
set(CMAKE_CXX_EXTENSIONS OFF)
add_library(countdown_warnings INTERFACE)
target_compile_features(countdown_warnings INTERFACE cxx_std_17)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(countdown_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow)
endif()

# Those plus the sanitizers, for every target but the statically linked benchmark floors.
add_library(countdown_options INTERFACE)
target_link_libraries(countdown_options INTERFACE countdown_warnings)
if(COUNTDOWN_SANITIZE)
  set(_sanitize -fsanitize=${COUNTDOWN_SANITIZE} -fno-sanitize-recover=all)
  target_compile_options(countdown_options INTERFACE ${_sanitize} -fno-omit-frame-pointer)
  target_link_options(countdown_options INTERFACE ${_sanitize})
endif()
