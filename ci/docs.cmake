# The documents and the man page: every fenced command run by a check or listed here with why not,
# every transcript and every figure about the output compared with the program. Included last,
# once every check has named, by DOCUMENTS, the documented commands it runs.
set(documents README.md BUILDING.md HACKING.md RELEASING.md)
set(page ${PROJECT_BINARY_DIR}/countdown.1)
set(bad ${CMAKE_CURRENT_SOURCE_DIR}/known-bad)
# The README's transcripts run where its first command built the program, as a new user ran it.
set(newcomer ${COUNTDOWN_README_CLONE})

# Documented commands that no check runs as written. The presets, options and targets they name
# are still checked to exist.
set(reason "it is for a clang other than CI's pinned one, which runs clang-asan by its workflow")
countdown_not_run("cmake --preset clang-asan -DCMAKE_CXX_COMPILER=clang++" "${reason}")
countdown_not_run("cmake --build --preset clang-asan" "${reason}")
countdown_not_run("ctest --preset clang-asan" "${reason}")

set(registry ${CMAKE_CURRENT_BINARY_DIR}/documented)
get_property(run GLOBAL PROPERTY COUNTDOWN_DOCUMENTED)
get_property(not_run GLOBAL PROPERTY COUNTDOWN_NOT_RUN)
file(WRITE ${registry}/run.tsv "${run}")
file(WRITE ${registry}/not-run.tsv "${not_run}")
# The targets and cache entries of this build, once the whole project has been read, one a line.
function(countdown_write_buildsystem registry)
  set(targets "")
  set(dirs ${PROJECT_SOURCE_DIR})
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(here DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(below DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(target IN LISTS here)
      get_target_property(type ${target} TYPE)
      if(NOT type STREQUAL "INTERFACE_LIBRARY") # nothing to build
        list(APPEND targets ${target})
      endif()
    endforeach()
    list(APPEND dirs ${below})
  endwhile()
  get_cmake_property(options CACHE_VARIABLES)
  foreach(kind IN ITEMS targets options)
    list(JOIN ${kind} "\n" lines)
    file(WRITE ${registry}/${kind} "${lines}\n")
  endforeach()
endfunction()
# A deferred call's arguments are read when it runs, at the top, where ${registry} is not set.
cmake_language(EVAL CODE
  "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL countdown_write_buildsystem [[${registry}]])")
countdown_check(docs-commands LABELS docs
                COMMAND docs.sh commands ${registry} ${registry}/run.tsv ${registry}/not-run.tsv ${documents}
                TIMEOUT 60)
# Its guards, each shown a document of one block, with what the checks say they run and what is
# listed as not run:
#   guard | the block's kind (none: plain) | its line | run by a check | listed as not run | what the guard says
foreach(case IN ITEMS
    "misspelt|sh|cmake --workflow --preset package-aarch46|cmake --workflow --preset package-aarch64||no check runs"
    "preset|sh|cmake --build --preset clang-asna||cmake --build --preset clang-asna|no build preset 'clang-asna'"
    "preset-kind|sh|cmake --workflow --preset bench||cmake --workflow --preset bench|no workflow preset 'bench'"
    "option|sh|cmake --preset clang-asan -DCMAKE_CXX_COMPILR=clang++||cmake --preset clang-asan -DCMAKE_CXX_COMPILR=clang++|no option 'CMAKE_CXX_COMPILR'"
    "target|sh|cmake --build build --target source-archiv||cmake --build build --target source-archiv|no target 'source-archiv'"
    "both|sh|cmake --workflow --preset release|cmake --workflow --preset release|cmake --workflow --preset release|yet listed as not run"
    "gone-not-run|sh|cmake --workflow --preset release|cmake --workflow --preset release|cmake --workflow --preset relase|in no document: cmake --workflow --preset relase"
    "gone-run|sh|cmake --workflow --preset release|cmake --workflow --preset package|cmake --workflow --preset release|which no document gives"
    "other-block|bash|cmake --workflow --preset release|cmake --workflow --preset release||a ```bash block, which no check reads"
    "plain-transcript||$ build/countdown >/dev/full|||a command in a plain block")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 name)
  list(GET case 1 fence)
  list(GET case 2 line)
  list(GET case 3 case_run)
  list(GET case 4 case_not_run)
  list(GET case 5 says)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/known-bad/commands-${name})
  file(WRITE ${dir}/doc.md "```${fence}\n${line}\n```\n")
  file(WRITE ${dir}/run.tsv "")
  file(WRITE ${dir}/not-run.tsv "")
  if(case_run)
    file(WRITE ${dir}/run.tsv "${case_run}\tguard-docs-commands-${name}\n")
  endif()
  if(case_not_run)
    file(WRITE ${dir}/not-run.tsv "${case_not_run}\ta reason\n")
  endif()
  countdown_check(guard-docs-commands-${name} LABELS docs guard
                  COMMAND docs.sh commands ${registry} ${dir}/run.tsv ${dir}/not-run.tsv ${dir}/doc.md
                  TIMEOUT 60 REJECTS "${says}")
endforeach()

# The documents' transcripts in that clone; the man page's with the built program on PATH.
countdown_check(docs-transcripts LABELS docs COMMAND docs.sh transcripts ${newcomer} - ${documents}
                TIMEOUT 60 REQUIRES readme-clone)
countdown_check(guard-docs-transcripts LABELS docs guard
                COMMAND docs.sh patched README.md ${bad}/readme-line-off.patch transcripts ${newcomer} -
                TIMEOUT 60 REQUIRES readme-clone REJECTS "writes other than the transcript shows")
countdown_check(docs-man-example LABELS man COMMAND docs.sh transcripts - $<TARGET_FILE_DIR:countdown> ${page}
                TIMEOUT 60)
countdown_check(guard-docs-man-example LABELS man guard
                COMMAND docs.sh patched ${page} ${bad}/man-example-no-blank.patch
                        transcripts - $<TARGET_FILE_DIR:countdown>
                TIMEOUT 60 REJECTS "writes other than the transcript shows")

countdown_check(docs-figures LABELS docs COMMAND docs.sh figures ${documents} ${page} TIMEOUT 60)
countdown_check(guard-docs-figures LABELS docs guard
                COMMAND docs.sh patched README.md ${bad}/readme-figure.patch figures
                TIMEOUT 60 REJECTS "but the output has [0-9]+ bytes")

# The man page: the project's version and date, also when rendered as another release; no
# warnings; how it renders. Each guard is shown the page with one fault planted.
# The page as the build fills it in for another release: <folder>/countdown.1.
function(countdown_page_of folder version date)
  set(PROJECT_VERSION ${version})
  set(COUNTDOWN_VERSION_DATE ${date})
  configure_file(${PROJECT_SOURCE_DIR}/doc/countdown.1.in ${folder}/countdown.1 @ONLY)
endfunction()
set(another ${CMAKE_CURRENT_BINARY_DIR}/another-release)
countdown_page_of(${another} 9.8.7 2031-02-03)
math(EXPR next "${PROJECT_VERSION_PATCH} + 1")
set(next ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${next})
countdown_page_of(${CMAKE_CURRENT_BINARY_DIR}/known-bad/next-release ${next} ${COUNTDOWN_VERSION_DATE})
countdown_check(docs-man-version LABELS man COMMAND docs.sh version ${page} TIMEOUT 60)
countdown_check(docs-man-another-release LABELS man COMMAND docs.sh version ${another}/countdown.1 9.8.7 2031-02-03
                TIMEOUT 60)
countdown_check(guard-docs-man-version LABELS man guard COMMAND docs.sh version ${CMAKE_CURRENT_BINARY_DIR}/known-bad/next-release/countdown.1
                TIMEOUT 60 REJECTS "does not carry version ${PROJECT_VERSION} of")
foreach(case IN ITEMS "groff|groff warns" "mandoc|mandoc warns" "exit-status|gives the statuses 0 2,"
        "diagnostics|do not render" "synopsis|is not just countdown")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 step)
  list(GET case 1 says)
  countdown_check(docs-man-${step} LABELS man COMMAND docs.sh ${step} ${page} TIMEOUT 60)
  countdown_check(guard-docs-man-${step} LABELS man guard
                  COMMAND docs.sh patched ${page} ${bad}/man-${step}.patch ${step}
                  TIMEOUT 60 REJECTS "${says}")
endforeach()
