# The Debian package beside the release archive, made from the same staged files: the archive's
# program byte for byte under /usr, the man page and the docs as Debian lays them out, and the
# texts of release/debian/. dpkg-deb writes it with every owner, mode, date and compressor
# setting given, so it is the same bytes from every packing. CPack's own DEB writer is not:
# its members' modes follow the umask and a cross build's package is labelled with the build
# machine's architecture. Included by release-archive.cmake once the archive is written, with
# the tools' lookup done (_tools); it writes the packages at _debs, one for each of _deb_archs,
# which differ only in their Architecture field.

set(_texts "${CMAKE_CURRENT_LIST_DIR}/debian")
set(_deb_version "${CPACK_COUNTDOWN_DEBIAN_VERSION}")
set(_root "${_top}/${CPACK_PACKAGE_NAME}_${_deb_version}")

if(NOT CPACK_COUNTDOWN_DEBIAN_MAINTAINER MATCHES "^[^\n<>]*[^\n<> ] <[^\n<> ]+@[^\n<> ]+>$")
  _refuse("COUNTDOWN_DEBIAN_MAINTAINER is '${CPACK_COUNTDOWN_DEBIAN_MAINTAINER}': give the package's "
          "maintainer as 'name <address>'.")
endif()
find_program(_dpkg_deb dpkg-deb)
if(NOT _dpkg_deb)
  _refuse("The Debian package needs dpkg-deb: install dpkg.")
endif()

# Every entry is dated the release commit's time (release-archive.cmake read it, and NEWS.md).
set(_epoch "${_time}")
# The changelog: an entry for each release in NEWS.md, newest first, each change an item wrapped
# at 80 columns, as lintian asks.
set(_changelog "")
foreach(_version _changelog_date IN ZIP_LISTS _news_VERSIONS _news_changelog_dates)
  list(FIND _news_VERSIONS "${_version}" _n)
  string(REPLACE "`" "" _items "${_news_CHANGES_${_n}}")
  string(REGEX REPLACE "\n$" "" _items "${_items}")
  _countdown_news_keep(KEEP _items) # news.cmake's, as the items become lists here
  string(REPLACE "\n" ";" _items "${_items}")
  set(_changes "")
  foreach(_item IN LISTS _items)
    string(REGEX MATCHALL "[^ ]+" _words "${_item}")
    set(_line "  *")
    foreach(_word IN LISTS _words)
      string(LENGTH "${_line} ${_word}" _length)
      if(_length GREATER 80 AND NOT _line MATCHES "^ +[*]?$")
        string(APPEND _changes "${_line}\n")
        set(_line "   ")
      endif()
      string(APPEND _line " ${_word}")
    endforeach()
    string(APPEND _changes "${_line}\n")
  endforeach()
  string(REGEX REPLACE "\n$" "" _changes "${_changes}")
  _countdown_news_keep(RESTORE _changes)
  set(_deb_entry_version "${_version}-1")
  file(READ "${_texts}/changelog.in" _entry)
  string(CONFIGURE "${_entry}" _entry @ONLY)
  if(NOT _changelog STREQUAL "")
    string(APPEND _changelog "\n")
  endif()
  string(APPEND _changelog "${_entry}")
endforeach()

# Where each installed file goes: the program and the man page to Debian's paths, the licence
# into the copyright file, the README and any other document beside it; anything else has no
# place.
set(_program "")
set(_man "")
set(_license_file "")
set(_readme "")
set(_docs "")
foreach(_file IN LISTS _installed)
  get_filename_component(_folder "${_file}" DIRECTORY)
  if(_file STREQUAL CPACK_COUNTDOWN_PROGRAM)
    set(_program "${_staged}/${_file}")
  elseif(_file STREQUAL CPACK_COUNTDOWN_MAN_PAGE)
    set(_man "${_staged}/${_file}")
  elseif(_file STREQUAL "${CPACK_COUNTDOWN_DOCS}/LICENSE")
    set(_license_file "${_staged}/${_file}")
  elseif(_folder STREQUAL CPACK_COUNTDOWN_DOCS)
    list(APPEND _docs "${_file}")
    if(_file STREQUAL "${CPACK_COUNTDOWN_DOCS}/README.md")
      set(_readme "${_staged}/${_file}")
    endif()
  else()
    _refuse("The Debian package has no place for ${_file}, which the install rules install.")
  endif()
endforeach()
foreach(_needed IN ITEMS _man _license_file _readme)
  if(${_needed} STREQUAL "")
    _refuse("The Debian package needs the man page, LICENSE and README.md, as the install rules "
            "of the source install them.")
  endif()
endforeach()

# The C library and the compiler's libraries are in the binary: Built-Using names their source
# packages, as dpkg gives them, for their licences, and Static-Built-Using the same, for their
# security updates. A cross build links Debian's own libraries of its architecture, never a cross
# toolchain's copy, so each names what the binary holds.
set(_built_using "")
foreach(_tool IN LISTS _tools)
  string(REPLACE "|" ";" _tool "${_tool}")
  list(GET _tool 0 _what)
  list(GET _tool 1 _package)
  if(_what MATCHES "^(C library|C[+][+] library|compiler runtime)$" AND _package STREQUAL "")
    # Whatever it is, the packages could not say that the binary holds it.
    _refuse("The ${_what} that ${CPACK_COUNTDOWN_CXX_COMPILER} links is in no Debian package that "
            "dpkg knows: pack with Debian's compiler and libraries.")
  elseif(_what MATCHES "^(C library|C[+][+] library|compiler runtime)$")
    # A package that cmake/cross.cmake fetched, and dpkg does not know, is read from its .deb.
    set(_fetched "")
    if(CPACK_COUNTDOWN_CROSS_LIBRARIES_DIR AND _package MATCHES "^([^:]+):([a-z0-9]+)$")
      set(_fetch_name "${CMAKE_MATCH_1}")
      set(_fetch_arch "${CMAKE_MATCH_2}")
      file(STRINGS "${CPACK_COUNTDOWN_CROSS_LIBRARIES_DIR}/debs" _debs_fetched)
      foreach(_fetch_deb IN LISTS _debs_fetched)
        string(FIND "${_fetch_deb}" "${_fetch_name}_" _fetch_at)
        if(_fetch_at EQUAL 0 AND _fetch_deb MATCHES "_${_fetch_arch}[.]deb$")
          set(_fetched "${CPACK_COUNTDOWN_CROSS_LIBRARIES_DIR}/${_fetch_deb}")
        endif()
      endforeach()
    endif()
    if(CPACK_COUNTDOWN_LIBRARIES AND NOT _package MATCHES ":${CPACK_COUNTDOWN_LIBRARIES}$")
      set(_remedy "install ${CPACK_COUNTDOWN_ROW_PACKAGES}")
      if(CPACK_COUNTDOWN_CROSS_LIBRARIES_DIR)
        set(_remedy "configure with cmake/cross.cmake, whose link options name them")
      endif()
      _refuse("The ${_what} that ${CPACK_COUNTDOWN_CXX_COMPILER} links is ${_package}'s, not Debian's "
              "${CPACK_COUNTDOWN_LIBRARIES} one: ${_remedy}.")
    endif()
    set(_format "\${source:Package} (= \${source:Version})\n")
    if(_fetched)
      execute_process(COMMAND dpkg-deb --show "--showformat=${_format}" "${_fetched}"
                      OUTPUT_VARIABLE _source RESULT_VARIABLE _result ERROR_QUIET)
    else()
      # One line for each architecture's instance of a Multi-Arch: same package, all alike.
      execute_process(COMMAND dpkg-query --show "--showformat=${_format}" "${_package}"
                      OUTPUT_VARIABLE _source RESULT_VARIABLE _result ERROR_QUIET)
    endif()
    string(REGEX REPLACE "\n.*" "" _source "${_source}")
    if(NOT _result EQUAL 0 OR NOT _source MATCHES "^[a-z0-9][-+.a-z0-9]+ [(]= [^ )]+[)]$")
      _refuse("dpkg-query names no source package of ${_package}, whose ${_what} is in the binary.")
    endif()
    list(APPEND _built_using "${_source}")
  endif()
endforeach()
list(SORT _built_using)
list(REMOVE_DUPLICATES _built_using)
list(JOIN _built_using ", " _built_using)
if(_built_using STREQUAL "")
  _refuse("No Debian package holds the C library or the compiler's libraries, so the package "
          "cannot say what it was built using: pack with Debian's compiler.")
endif()

# The copyright file holds LICENSE's text, its notice as the Copyright field.
file(STRINGS "${_license_file}" _lines)
set(_copyright "")
set(_license "")
foreach(_line IN LISTS _lines)
  if(_copyright STREQUAL "")
    if(_line MATCHES "^Copyright ([(]c[)] )?(.+)$")
      set(_copyright "${CMAKE_MATCH_2}")
    endif()
  elseif(_line STREQUAL "")
    if(NOT _license STREQUAL "")
      string(APPEND _license " .\n")
    endif()
  else()
    string(APPEND _license " ${_line}\n")
  endif()
endforeach()
if(_copyright STREQUAL "" OR _license STREQUAL "")
  _refuse("LICENSE holds no 'Copyright' line followed by the licence, for the package's copyright file.")
endif()
string(REGEX REPLACE "\n$" "" _license "${_license}")
string(SUBSTRING "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}" 0 1 _first)
string(SUBSTRING "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}" 1 -1 _synopsis)
string(TOLOWER "${_first}" _first)
set(_synopsis "${_first}${_synopsis}")

# The package's files, as paths under its root; no globbing, which a staging path with brackets
# would upset.
set(_doc "usr/share/doc/${CPACK_PACKAGE_NAME}")
set(_files "usr/bin/${CPACK_PACKAGE_NAME}" "${_doc}/changelog.Debian.gz"
    "${_doc}/copyright" "usr/share/lintian/overrides/${CPACK_PACKAGE_NAME}"
    "usr/share/man/man1/${CPACK_PACKAGE_NAME}.1.gz")
set(_compressed "${_top}/changelog.Debian|${_doc}/changelog.Debian.gz"
    "${_man}|usr/share/man/man1/${CPACK_PACKAGE_NAME}.1.gz")
foreach(_file IN LISTS _docs)
  get_filename_component(_document "${_file}" NAME)
  list(APPEND _files "${_doc}/${_document}.gz")
  list(APPEND _compressed "${_staged}/${_file}|${_doc}/${_document}.gz")
endforeach()
set(_folders "")
foreach(_file IN LISTS _files)
  get_filename_component(_folder "${_file}" DIRECTORY)
  while(NOT _folder STREQUAL "" AND NOT _folder IN_LIST _folders)
    list(APPEND _folders "${_folder}")
    get_filename_component(_folder "${_folder}" DIRECTORY)
  endwhile()
endforeach()
file(REMOVE_RECURSE "${_root}")
foreach(_folder IN LISTS _folders ITEMS DEBIAN)
  file(MAKE_DIRECTORY "${_root}/${_folder}")
endforeach()
file(COPY_FILE "${_program}" "${_root}/usr/bin/${CPACK_PACKAGE_NAME}")
configure_file("${_texts}/copyright.in" "${_root}/${_doc}/copyright" @ONLY)
file(COPY_FILE "${_texts}/lintian-overrides"
     "${_root}/usr/share/lintian/overrides/${CPACK_PACKAGE_NAME}")
file(WRITE "${_top}/changelog.Debian" "${_changelog}")
foreach(_pair IN LISTS _compressed)
  string(REPLACE "|" ";" _pair "${_pair}")
  list(GET _pair 0 _from)
  list(GET _pair 1 _to)
  execute_process(COMMAND "${_gzip}" -9n --stdout -- "${_from}" OUTPUT_FILE "${_root}/${_to}"
                  RESULT_VARIABLE _result ERROR_VARIABLE _error)
  if(NOT _result EQUAL 0)
    _refuse("gzip could not compress ${_from} for the Debian package: ${_error}")
  endif()
endforeach()
file(REMOVE "${_top}/changelog.Debian")

# Installed-Size as dpkg-gencontrol counts it: each file in whole KiB, each folder one; and the
# md5sums dpkg checks installed files against.
list(LENGTH _folders _installed_size)
set(_md5sums "")
foreach(_file IN LISTS _files)
  file(SIZE "${_root}/${_file}" _size)
  math(EXPR _installed_size "${_installed_size} + (${_size} + 1023) / 1024")
  file(MD5 "${_root}/${_file}" _md5)
  string(APPEND _md5sums "${_md5}  ${_file}\n")
endforeach()
file(WRITE "${_root}/DEBIAN/md5sums" "${_md5sums}")
list(APPEND _folders DEBIAN)
list(APPEND _files DEBIAN/control DEBIAN/md5sums)
set(_programs "usr/bin/${CPACK_PACKAGE_NAME}")
# The compressor, its level and threads are given, as dpkg-deb would take them from the
# environment, and tar, which it runs, would take options from there too.
set(ENV{SOURCE_DATE_EPOCH} "${_epoch}")
unset(ENV{TAR_OPTIONS})
set(_rx OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
foreach(_deb_arch _deb IN ZIP_LISTS _deb_archs _debs)
  configure_file("${_texts}/control.in" "${_root}/DEBIAN/control" @ONLY)
  # Modes set here, not left to the umask or a set-group-ID folder; every entry dated the release
  # commit's time, which SOURCE_DATE_EPOCH gives dpkg-deb for the rest.
  set(_entries "${_root}")
  foreach(_entry IN LISTS _folders _files)
    set(_mode ${_rx})
    if(_entry IN_LIST _files AND NOT _entry IN_LIST _programs)
      set(_mode OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    endif()
    file(CHMOD "${_root}/${_entry}" PERMISSIONS ${_mode})
    list(APPEND _entries "${_root}/${_entry}")
  endforeach()
  file(CHMOD "${_root}" PERMISSIONS ${_rx})
  execute_process(COMMAND touch --no-dereference "--date=@${_epoch}" -- ${_entries}
                  RESULT_VARIABLE _result ERROR_VARIABLE _error)
  if(NOT _result EQUAL 0)
    _refuse("touch could not date the Debian package's files: ${_error}")
  endif()

  get_filename_component(_deb_name "${_deb}" NAME)
  set(_written "${_deb}.part")
  execute_process(COMMAND "${_dpkg_deb}" --root-owner-group -Zxz -z6 --threads-max=1
                          --build "${_root}" "${_written}"
                  OUTPUT_QUIET ERROR_VARIABLE _error RESULT_VARIABLE _result)
  if(NOT _result EQUAL 0 OR NOT _error STREQUAL "")
    file(REMOVE "${_written}")
    string(STRIP "${_error}" _error)
    _refuse("dpkg-deb could not build ${_deb_name}: ${_error}")
  endif()
  file(RENAME "${_written}" "${_deb}")
endforeach()
