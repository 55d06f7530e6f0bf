# The release archive: what the install rules install, under one folder named like the archive.
# CPack stages it, and release-archive.cmake writes it again with GNU tar, with the Debian package
# and the build record beside it; they read the CPACK_COUNTDOWN_* variables set here.
set(CPACK_GENERATOR TGZ)
# CPack's configuration holds every CPACK_ value as given: unescaped, a maintainer named in quotes
# ("Doe, Jane" <jane@...>, as Debian has some) ended its string there and failed the packing.
set(CPACK_VERBATIM_VARIABLES TRUE)
include(${PROJECT_SOURCE_DIR}/cmake/architectures.cmake)
# The row is the one of the compiler's target, not the kernel's: 32-bit Raspberry Pi OS runs a
# 64-bit kernel, which says aarch64, and there dpkg's armhf is not the arm row's ARMv5TE target.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine OUTPUT_VARIABLE _target
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
countdown_architecture("${_target}" COUNTDOWN_ARCH)
if(_target STREQUAL "" OR NOT COUNTDOWN_ARCH_TARGET STREQUAL _target)
  set(COUNTDOWN_ARCH_NAME "")
endif()
if(NOT COUNTDOWN_ARCH_NAME)
  string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" COUNTDOWN_ARCH_DEBIAN)
  if(NOT CMAKE_CROSSCOMPILING)
    # Built natively by a compiler of no release, such as Pi OS's for arm-linux-gnueabihf: a
    # package dpkg installs here, and an archive named after it.
    include(${PROJECT_SOURCE_DIR}/release/build-tools.cmake)
    countdown_build_architecture(COUNTDOWN_ARCH_DEBIAN)
  endif()
  set(COUNTDOWN_ARCH_NAME "${COUNTDOWN_ARCH_DEBIAN}")
endif()
# What every archive's name begins with; the architecture's name ends it.
string(TOLOWER "${PROJECT_NAME}-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}" COUNTDOWN_ARCHIVE_STEM)
set(CPACK_PACKAGE_FILE_NAME "${COUNTDOWN_ARCHIVE_STEM}-${COUNTDOWN_ARCH_NAME}")
set(CPACK_COUNTDOWN_DEBIAN_ARCH "${COUNTDOWN_ARCH_DEBIAN}")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}) # wherever cpack is run from
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_COUNTDOWN_NEWS ${PROJECT_SOURCE_DIR}/NEWS.md)
set(CPACK_COUNTDOWN_STATIC ${COUNTDOWN_LINK_STATIC})
set(CPACK_COUNTDOWN_PROGRAM bin/countdown) # wherever a packager installs it, the archive has it here
set(CPACK_COUNTDOWN_MANIFEST ${CMAKE_BINARY_DIR}/install_manifest.txt)
set(CPACK_COUNTDOWN_SOURCE_DIR ${PROJECT_SOURCE_DIR})
set(CPACK_COUNTDOWN_CXX_COMPILER ${CMAKE_CXX_COMPILER})
set(CPACK_COUNTDOWN_CXX_COMPILER_TARGET ${CMAKE_CXX_COMPILER_TARGET})
set(CPACK_COUNTDOWN_CXX_LINK_OPTIONS "${COUNTDOWN_CROSS_LINK_OPTIONS}") # cmake/cross.cmake's
# Where cmake/cross.cmake unpacked the packages it fetched, which dpkg does not know.
set(CPACK_COUNTDOWN_CROSS_LIBRARIES_DIR "${COUNTDOWN_CROSS_LIBRARIES_DIR}")
# The Debian architecture whose own libraries the row links, and its packages, for the packing to
# refuse others.
set(CPACK_COUNTDOWN_LIBRARIES "${COUNTDOWN_ARCH_LIBRARIES}")
list(JOIN COUNTDOWN_ARCH_PACKAGES " " CPACK_COUNTDOWN_ROW_PACKAGES)
set(CPACK_COUNTDOWN_STRIP ${CMAKE_STRIP})
# The Debian package beside each archive, made from the same staged files.
set(COUNTDOWN_DEBIAN_VERSION ${PROJECT_VERSION}-1)
set(COUNTDOWN_DEBIAN_MAINTAINER "countdown authors <countdown@example.org>" CACHE STRING
    "The Debian package's Maintainer: name <address>")
set(CPACK_COUNTDOWN_DEBIAN_VERSION ${COUNTDOWN_DEBIAN_VERSION})
set(CPACK_COUNTDOWN_DEBIAN_MAINTAINER "${COUNTDOWN_DEBIAN_MAINTAINER}")
set(CPACK_COUNTDOWN_MAN_PAGE ${CMAKE_INSTALL_MANDIR}/man1/countdown.1)
set(CPACK_COUNTDOWN_DOCS ${CMAKE_INSTALL_DOCDIR})
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/release/cpack-project.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/release/release-archive.cmake)
include(CPack)

# The source archive: exactly the files git tracks in the checked-out commit.
add_custom_target(source-archive
  COMMAND ${CMAKE_COMMAND} -D "SOURCE_DIR=${PROJECT_SOURCE_DIR}"
          -D "NAME=${PROJECT_NAME}-${PROJECT_VERSION}" -D "OUTPUT_DIR=${PROJECT_BINARY_DIR}"
          -P ${PROJECT_SOURCE_DIR}/release/source-archive.cmake
  VERBATIM)
