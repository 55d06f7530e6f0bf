# Read by CPack for each package, before it installs anything.

# The source archive is made from git, which knows what the tree holds.
if(DEFINED CPACK_INSTALLED_DIRECTORIES)
  message(FATAL_ERROR "countdown's source archive holds exactly the files git tracks: make it "
                      "with 'cmake --build ${CPACK_PACKAGE_DIRECTORY} --target source-archive'.")
endif()

# CPack's install writes this list afresh; an older one must not stand in for it.
file(REMOVE "${CPACK_COUNTDOWN_MANIFEST}")
# Nor may an archive or package of an earlier packing stand beside a failed one.
foreach(_suffix IN ITEMS .tar.gz .tar.gz.sha256 .buildinfo)
  file(REMOVE "${CPACK_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}${_suffix}")
endforeach()
# One package for each of the architecture's Debian names.
separate_arguments(_deb_archs UNIX_COMMAND "${CPACK_COUNTDOWN_DEBIAN_ARCH}")
foreach(_deb_arch IN LISTS _deb_archs)
  file(REMOVE "${CPACK_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_NAME}_${CPACK_COUNTDOWN_DEBIAN_VERSION}_${_deb_arch}.deb")
endforeach()
