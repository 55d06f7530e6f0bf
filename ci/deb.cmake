# The Debian package of each architecture, installed as a user would: in a minimal Debian root
# of its architecture (emulated for ARM), with apt-get, run, its page found, listed and purged;
# piuparts on the native one; the 32-bit ARM packages on an ARMv6 processor.
set(COUNTDOWN_DEB_SUITE bookworm)
# A cached root is made again once it is this many days old, or its point release is behind.
set(COUNTDOWN_DEB_ROOT_DAYS 30)
# The files the package promises (promised_package, beside the archive's promise).
list(JOIN promised_package " " files)
set(deb_env "COUNTDOWN_DEB_SUITE=${COUNTDOWN_DEB_SUITE}" "COUNTDOWN_DEB_ROOT_DAYS=${COUNTDOWN_DEB_ROOT_DAYS}"
    "COUNTDOWN_DEB_FILES=${files}")
foreach(arch IN LISTS architectures)
  countdown_architecture(${arch} a)
  set(labels deb)
  set(emulator -)
  if(a_EMULATOR)
    set(emulator ${a_EMULATOR})
  endif()
  # The package of the first of its Debian names, in a root of that architecture.
  string(REGEX REPLACE " .*" "" debian "${a_DEBIAN}")
  set(args ${arch} ${debian} ${emulator})
  # The root is made once per machine, and again once outdated; this only warms its cache, so
  # that its cost shows here.
  countdown_check(deb-root-${arch} LABELS ${labels} fixture ARCH ${arch} COMMAND deb.sh root ${args}
                  TIMEOUT 1800 SETUP deb-root-${arch} ENVIRONMENT ${deb_env} COST 90)
  countdown_check(deb-${arch}-install LABELS ${labels} ARCH ${arch} COMMAND deb.sh install ${args}
                  TIMEOUT 300 REQUIRES repack-${arch} deb-root-${arch} ENVIRONMENT ${deb_env})
endforeach()
# piuparts on the native package; the comparisons above, each shown the smallest fault it exists
# for, on the same.
set(arch ${native})
countdown_architecture(${arch} a)
# A root found outdated: a day past its days, or made from the point release before the suite's.
foreach(guard IN ITEMS "aged|it was made ${COUNTDOWN_DEB_ROOT_DAYS} days ago, and a root is kept"
        "point-release|it was made from Debian [0-9]+[.][0-9]+, and ${COUNTDOWN_DEB_SUITE} is at [0-9]+[.][0-9]+ now")
  string(REPLACE "|" ";" guard "${guard}")
  list(GET guard 0 fault)
  list(GET guard 1 says)
  countdown_check(guard-deb-root-${fault} LABELS deb guard ARCH ${arch}
                  COMMAND deb.sh root-rejects ${arch} ${a_DEBIAN} - ${fault}
                  TIMEOUT 60 ENVIRONMENT ${deb_env} REJECTS "${says}")
endforeach()
countdown_check(deb-${arch}-piuparts LABELS deb ARCH ${arch} COMMAND deb.sh piuparts ${arch} ${a_DEBIAN} -
                TIMEOUT 300 REQUIRES repack-${arch} deb-root-${arch} ENVIRONMENT ${deb_env})
foreach(guard IN ITEMS
        "extra|dpkg -L countdown lists what the package should not hold: /usr/bin/countdown-notes"
        "missing|dpkg -L countdown lacks /usr/share/doc/countdown/copyright"
        "leftover|the remove left behind ./var/lib/countdown.state"
        "taken|the remove took away ./etc/motd")
  string(REPLACE "|" ";" guard "${guard}")
  list(GET guard 0 fault)
  list(GET guard 1 says)
  countdown_check(guard-deb-${fault} LABELS deb guard ARCH ${arch}
                  COMMAND deb.sh install-rejects ${arch} ${a_DEBIAN} - ${fault}
                  TIMEOUT 300 REQUIRES repack-${arch} deb-root-${arch} ENVIRONMENT ${deb_env} REJECTS "${says}")
endforeach()
# The 32-bit ARM packages on an emulated ARM1176, the processor of a Raspberry Pi 1, Zero and
# Zero W, in a root of Debian's armel (ARMv5): the armel package, and the armhf package, which
# 32-bit Raspberry Pi OS installs there; that one's guard shown a package that refuses ARMv6.
countdown_architecture(armel e)
if(e_NAME)
  set(armv6 ${e_EMULATOR} armel arm1176 armv6l)
  countdown_check(deb-root-armel LABELS deb fixture ARCH ${e_NAME} COMMAND deb.sh root ${e_NAME} armel ${e_EMULATOR}
                  TIMEOUT 1800 SETUP deb-root-armel ENVIRONMENT ${deb_env} COST 90)
  countdown_check(deb-${e_NAME}-armel LABELS deb ARCH ${e_NAME} COMMAND deb.sh on-cpu ${e_NAME} armel ${armv6}
                  TIMEOUT 300 REQUIRES repack-${e_NAME} deb-root-armel ENVIRONMENT ${deb_env})
  countdown_check(deb-${e_NAME}-armv6 LABELS deb ARCH ${e_NAME} COMMAND deb.sh on-cpu ${e_NAME} armhf ${armv6}
                  TIMEOUT 300 REQUIRES repack-${e_NAME} deb-root-armel ENVIRONMENT ${deb_env})
  countdown_check(guard-deb-armv6 LABELS deb guard ARCH ${e_NAME} COMMAND deb.sh on-cpu-rejects ${e_NAME} armhf ${armv6}
                  TIMEOUT 300 REQUIRES repack-${e_NAME} deb-root-armel ENVIRONMENT ${deb_env}
                  REJECTS "apt-get install ./countdown_[^ ]*_armhf[.]deb failed in the armel root as an arm1176")
endif()

# The README's commands on a fresh Debian 12 of the native processor: its install line, as a new
# user with sudo runs it, then in a fresh clone the build and run, its tests, the install and the
# test command. Its root is made once per machine and install line. The release binary must refer
# to no environment; that check is shown an object that does. The clone it built in is kept, for
# the documents' transcripts (docs.cmake).
countdown_architecture(${native} a)
set(readme ${readme_packages} ${readme_run} ${readme_install} ${readme_test})
set(COUNTDOWN_README_CLONE "${COUNTDOWN_CI_WORK}/deb-${native}-readme/countdown")
countdown_check(deb-${native}-readme LABELS deb newcomer fixture ARCH ${native}
                COMMAND deb.sh readme ${native} ${a_DEBIAN} - ${readme} ${promised}
                TIMEOUT 1800 REQUIRES tree SETUP readme-clone ENVIRONMENT ${deb_env}
                DOCUMENTS ${readme} COST 150)
countdown_check(guard-deb-environment LABELS deb newcomer guard ARCH ${native}
                COMMAND deb.sh environment-rejects ${native} ${a_DEBIAN} - TIMEOUT 60 ENVIRONMENT ${deb_env}
                REJECTS "refers to the environment: getenv")

# The apt repository of the release folder that release/make.sh makes (make.cmake), served over
# HTTP as users fetch it: the README's lines, run once with its address for the placeholder, then
# apt installs it in a root of the native processor and of the first other one (emulated), and
# runs it; on the native one, the next release, made into the same folder the same day, upgrades
# it, and apt refuses three tampered repositories, read afresh, keeping the release installed.
set(apt_placeholder "<address of the published apt folder>")
set(apt_keyring "sudo install -m 644 countdown-archive-keyring.pgp /etc/apt/keyrings/")
set(apt_sources "printf '%s\\n' 'Types: deb' 'URIs: ${apt_placeholder}' 'Suites: ./'"
    " 'Signed-By: /etc/apt/keyrings/countdown-archive-keyring.pgp'"
    " | sudo tee /etc/apt/sources.list.d/countdown.sources")
string(JOIN "" apt_sources ${apt_sources})
set(apt_install "sudo apt update" "sudo apt install countdown")
set(apt_lines ${apt_keyring} ${apt_sources} ${apt_install})
foreach(arch IN ITEMS ${native} ${foreign})
  countdown_architecture(${arch} a)
  string(REGEX REPLACE " .*" "" debian "${a_DEBIAN}")
  set(emulator -)
  set(documents "")
  if(a_EMULATOR)
    set(emulator ${a_EMULATOR})
  else()
    set(documents DOCUMENTS ${apt_lines})
  endif()
  countdown_check(deb-${arch}-apt LABELS deb release ARCH ${arch}
                  COMMAND deb.sh apt-install ${arch} ${debian} ${emulator} ${apt_placeholder} ${apt_lines}
                  TIMEOUT 300 REQUIRES make-release deb-root-${arch} ENVIRONMENT ${deb_env} ${documents})
endforeach()
set(arch ${native})
countdown_architecture(${arch} a)
string(REGEX REPLACE " .*" "" debian "${a_DEBIAN}")
countdown_check(deb-${arch}-apt-upgrade LABELS deb release ARCH ${arch}
                COMMAND deb.sh apt-upgrade ${arch} ${debian} - ${apt_placeholder} ${apt_lines}
                TIMEOUT 300 REQUIRES make-release make-next deb-root-${arch} ENVIRONMENT ${deb_env})
# The next release with a byte changed in the Packages file apt fetches, or in its package, or
# signed by another key; and what apt says of each.
foreach(case IN ITEMS "index|^E: Failed to fetch [^ ]*/Packages[.a-z0-9]*  Hash Sum mismatch"
        "package|^E: Failed to fetch [^ ]*[.]deb  Hash Sum mismatch"
        "key|^E: The repository '[^']*' is not signed")
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 fault)
  list(GET case 1 says)
  countdown_check(deb-${arch}-apt-rejects-${fault} LABELS deb release ARCH ${arch}
                  COMMAND deb.sh apt-rejects ${arch} ${debian} - ${fault} ${says}
                          ${apt_placeholder} ${apt_lines}
                  TIMEOUT 300 REQUIRES make-release make-next deb-root-${arch} ENVIRONMENT ${deb_env})
endforeach()
# Their guards: the keyring copied as downloaded, which apt cannot read (a misleading NO_PUBKEY);
# the source marked trusted, which takes a release signed by another key.
string(REPLACE "sudo install -m 644" "sudo cp" copied "${apt_keyring}")
countdown_check(guard-deb-apt-keyring LABELS deb release guard ARCH ${arch}
                COMMAND deb.sh apt-install ${arch} ${debian} - ${apt_placeholder}
                        ${copied} ${apt_sources} ${apt_install}
                TIMEOUT 300 REQUIRES make-release deb-root-${arch} ENVIRONMENT ${deb_env}
                REJECTS "'sudo apt update' failed: W: GPG error: .*NO_PUBKEY")
string(REPLACE "'Suites: ./'" "'Suites: ./' 'Trusted: yes'" trusted "${apt_sources}")
countdown_check(guard-deb-apt-trusted LABELS deb release guard ARCH ${arch}
                COMMAND deb.sh apt-rejects ${arch} ${debian} - key "is not signed" ${apt_placeholder}
                        ${apt_keyring} ${trusted} ${apt_install}
                TIMEOUT 300 REQUIRES make-release make-next deb-root-${arch} ENVIRONMENT ${deb_env}
                REJECTS "apt took the next release with a release signed by another key: countdown is now")
# The source given twice, as a line of sources.list too: apt installs, with a warning.
set(twice "echo 'deb [signed-by=/etc/apt/keyrings/countdown-archive-keyring.pgp] ${apt_placeholder} ./'"
    " | sudo tee /etc/apt/sources.list.d/countdown.list")
string(JOIN "" twice ${twice})
countdown_check(guard-deb-apt-warning LABELS deb release guard ARCH ${arch}
                COMMAND deb.sh apt-install ${arch} ${debian} - ${apt_placeholder}
                        ${apt_keyring} ${apt_sources} ${twice} ${apt_install}
                TIMEOUT 300 REQUIRES make-release deb-root-${arch} ENVIRONMENT ${deb_env}
                REJECTS "apt warns: W: Target Packages [(]Packages[)] is configured multiple times")
# The upgrade's guard: the next release's Release dated before the first's, which apt ignores.
countdown_check(guard-deb-apt-upgrade LABELS deb release guard ARCH ${arch}
                COMMAND deb.sh apt-upgrade-rejects ${arch} ${debian} - earlier ${apt_placeholder} ${apt_lines}
                TIMEOUT 300 REQUIRES make-release make-next deb-root-${arch} ENVIRONMENT ${deb_env}
                REJECTS "countdown is [^ ]+ in the ${debian} root, not ")
