# The README's release check (release/check.sh), as written, on the release that repack-<arch>
# packs for the machine CI runs on (the quicker of the two packings, and the same bytes), each
# case by an ordinary user from a clone of its own; and every architecture's build record read by
# Debian's own reader, with the faults its check must find.
set(check_command "sh release/check.sh <folder>")
set(keyring_command "sh release/check.sh --keyring <keyring> <folder>")
set(current_command "sh release/check.sh --current <folder>")
set(checkout_command [==[git checkout "$(sed -n 's/^X-Countdown-Commit: //p' <folder>/*.buildinfo)"]==])
set(compare_command [==[(cd out/package && sha256sum -- *.tar.gz *.sha256 *.deb *.buildinfo) | (cd <folder> && sha256sum --check) && echo identical]==])
foreach(case IN ITEMS identical archive-changed sha256-changed package-changed missing-package
        hostile-version no-record not-ours another-record extra-missing extra-changed
        built-elsewhere several signed wrong-key sums-changed armoured-key revoked-key expired-key
        committed-key made sums-wrong current current-stale current-armel current-hostile-library
        current-security-arch current-no-security current-expired)
  set(documents "")
  set(command "${check_command}")
  if(case MATCHES "^(signed|wrong-key|sums-changed|armoured-key|revoked-key|expired-key|made)$")
    set(command "${keyring_command}")
  elseif(case MATCHES "^current")
    set(command "${current_command}")
  endif()
  set(other "")
  if(case STREQUAL "several")
    set(other pack-${foreign} ENVIRONMENT COUNTDOWN_OTHER_ARCH=${foreign})
  elseif(case STREQUAL "made")
    set(other make-release)
  endif()
  if(case STREQUAL "identical")
    set(documents DOCUMENTS "${check_command}")
  elseif(case STREQUAL "signed")
    set(documents DOCUMENTS "${keyring_command}")
  elseif(case STREQUAL "current")
    set(documents DOCUMENTS "${current_command}")
  endif()
  # The two that rebuild are the last checks to end: each starts as soon as the repacking ends.
  set(cost "")
  if(case MATCHES "^(identical|another-record|built-elsewhere|several|signed|made)$")
    set(cost COST 60)
  endif()
  countdown_check(release-command-${case} LABELS release
                  ARCH ${native} COMMAND release-command.sh ${case} "${command}"
                  TIMEOUT 300 REQUIRES tree repack-${native} ${other} ${documents} ${cost})
endforeach()
# --current on a real packing of each row whose libraries are fetched, not installed (armel's,
# which only point releases update).
foreach(arch IN LISTS architectures)
  countdown_architecture(${arch} a)
  if(a_FETCHED)
    countdown_check(release-command-current-${arch} LABELS release ARCH ${arch}
                    COMMAND release-command.sh current-packed "${current_command}"
                    TIMEOUT 300 REQUIRES tree repack-${arch})
    # Shown the packing machine's architecture taken for the one whose libraries were linked.
    countdown_check(guard-release-command-current-${arch} LABELS release guard ARCH ${arch}
                    COMMAND release-command.sh current-packed "${current_command}"
                    ENVIRONMENT COUNTDOWN_KNOWN_BAD=check-linked-architecture.patch
                    TIMEOUT 300 REQUIRES tree repack-${arch} REJECTS "the release check exited with 1, not 0")
  endif()
endforeach()
# The cases shown the faults they exist for: every line of the record that differs taken for a
# difference in the bytes; the packing machine's architecture taken for the one whose libraries
# were linked; a Valid-Until looked for only before the first blank line, in the signed InRelease
# that is its armour's.
foreach(guard IN ITEMS "machine-lines|built-elsewhere|${check_command}|exited with 1, not 0"
        "linked-architecture|current-armel|${current_command}|exited with 1, not 0"
        "valid-until|current-expired|${current_command}|exited with 0, not 2")
  string(REPLACE "|" ";" guard "${guard}")
  list(GET guard 0 name)
  list(GET guard 1 case)
  list(GET guard 2 command)
  list(GET guard 3 says)
  countdown_check(guard-release-command-${name} LABELS release guard
                  ARCH ${native} COMMAND release-command.sh ${case} "${command}"
                  ENVIRONMENT COUNTDOWN_KNOWN_BAD=check-${name}.patch
                  TIMEOUT 300 REQUIRES tree repack-${native} REJECTS "the release check ${says}")
endforeach()
# BUILDING's check by hand: its checkout and its comparison, as written.
countdown_check(release-command-by-hand LABELS release
                ARCH ${native} COMMAND release-command.sh by-hand "${checkout_command}" "${compare_command}"
                TIMEOUT 300 REQUIRES tree pack-${native} repack-${native}
                DOCUMENTS "${checkout_command}" "${compare_command}")
countdown_not_run([==[apt-get install $(sed -n 's/^ \([^ ]*\) (= \([^)]*\)).*/\1=\2/p' <folder>/*.buildinfo) g++ ninja-build libgtest-dev]==]
                  "it installs Debian's packages as root; release-command-missing-package checks the line the release check prints")

foreach(arch IN LISTS architectures)
  countdown_architecture(${arch} a)
  countdown_check(buildinfo-${arch} LABELS release
                  ARCH ${arch} COMMAND buildinfo.sh TIMEOUT 60 REQUIRES tree pack-${arch})
endforeach()
set(arch ${native})
countdown_architecture(${arch} a)
foreach(fault IN ITEMS "date|fields: .*Build-Date" "size|Checksums-Sha256: "
        "tool|X-Countdown-Tools: the compiler's g[+][+]-99" "order|X-Countdown-Packages: .* not each package once, sorted"
        "package|Checksums-Md5: .* but the published countdown_[^ ]*[.]deb has"
        "archive|Checksums-Md5: .* but the published ${COUNTDOWN_ARCHIVE_STEM}-${arch}[.]tar[.]gz has"
        "text|text: it holds a path, a date or a time"
        "sha256|Checksums-Sha256: ${COUNTDOWN_ARCHIVE_STEM}-${arch}[.]tar[.]gz[.]sha256 gives another checksum or name"
        "role|X-Countdown-Tools: it lacks C library of the README's list"
        "xz|X-Countdown-Tools: the xz library is dpkg's, but liblzma5 holds the one dpkg-deb loads")
  string(REPLACE "|" ";" fault "${fault}")
  list(GET fault 0 name)
  list(GET fault 1 says)
  countdown_check(guard-buildinfo-${name} LABELS release guard
                  ARCH ${arch} COMMAND buildinfo.sh ${name} TIMEOUT 60 REQUIRES tree pack-${arch}
                  REJECTS "${says}")
endforeach()
