# The release check (cmake/check-release.sh) on the x86-64 folder that pack-x86_64 publishes,
# each case by an ordinary user from a clone of its own; and every architecture's build record
# read by Debian's own reader, with the faults its check must find.
foreach(case IN ITEMS identical archive-changed other-version no-record)
  countdown_check(release-command-${case} LABELS release COMMAND release-command.sh ${case}
                  TIMEOUT 300 REQUIRES tree pack-x86_64)
endforeach()

foreach(entry IN LISTS COUNTDOWN_ARCHITECTURES)
  string(REGEX MATCH "^[^|]*" arch "${entry}")
  countdown_architecture(${arch} a)
  countdown_check(release-${arch}-buildinfo LABELS release ${arch}
                  COMMAND buildinfo.sh ${arch} ${a_DEBIAN} TIMEOUT 60 REQUIRES tree pack-${arch})
endforeach()
list(GET COUNTDOWN_ARCHITECTURES 0 entry)
string(REGEX MATCH "^[^|]*" arch "${entry}")
countdown_architecture(${arch} a)
foreach(fault IN ITEMS "date|fields: .*Build-Date" "size|Checksums-Sha256: " "tool|X-Countdown-Tools: the compiler's g[+][+]-99"
        "order|Installed-Build-Depends: .* not each package once, sorted")
  string(REPLACE "|" ";" fault "${fault}")
  list(GET fault 0 name)
  list(GET fault 1 says)
  countdown_check(guard-buildinfo-${name} LABELS release guard
                  COMMAND buildinfo.sh ${arch} ${a_DEBIAN} ${name} TIMEOUT 60 REQUIRES tree pack-${arch}
                  REJECTS "${says}")
endforeach()
