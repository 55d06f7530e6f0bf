# The release command (release/make.sh) as RELEASING.md gives it, with a throwaway Ed25519 key:
# make-release makes the release once (the fixture make-release: its folder, made_release in
# lib.sh, holds countdown-<version>/, apt/ and the key, which the apt checks serve and the release
# check reads), and make-next the next version into a copy of it the same day (the fixture
# make-next: made_next). Each row given as <archive name>:<Debian name>[,<Debian name>...].
set(rows "")
foreach(arch IN LISTS architectures)
  countdown_architecture(${arch} a)
  string(REPLACE " " "," debians "${a_DEBIAN}")
  list(APPEND rows "${arch}:${debians}")
endforeach()
set(make_command [[COUNTDOWN_SIGNING_KEY=<fingerprint> COUNTDOWN_MAINTAINER='Name <address>' sh release/make.sh <folder>]])
set(download_commands "sha256sum --check --ignore-missing SHA256SUMS"
    "gpgv --keyring ./countdown-archive-keyring.pgp SHA256SUMS.asc SHA256SUMS")
# The refusals first: none packs, so they are done before the packings.
countdown_check(make-refusals LABELS release make COMMAND make.sh refusals TIMEOUT 240 REQUIRES tree COST 90)
countdown_check(make-release LABELS release make fixture COMMAND make.sh made "${make_command}"
                TIMEOUT 900 REQUIRES tree SETUP make-release COST 100 DOCUMENTS "${make_command}")
countdown_check(make-checked LABELS release make COMMAND make.sh checked ${rows}
                TIMEOUT 60 REQUIRES tree make-release)
countdown_check(make-download LABELS release make COMMAND make.sh download ${native} ${download_commands}
                TIMEOUT 60 REQUIRES make-release DOCUMENTS ${download_commands})
countdown_check(make-elsewhere LABELS release make reproducible COMMAND make.sh elsewhere "${make_command}"
                TIMEOUT 900 REQUIRES tree make-release COST 80)
countdown_check(make-next LABELS release make fixture COMMAND make.sh next "${make_command}" ${rows}
                TIMEOUT 900 REQUIRES tree make-release SETUP make-next COST 80)
# Each shown what it exists to catch: a release with a changed package, SHA256SUMS signed by
# another key, a file not promised, SHA256SUMS leaving a file out; a download changed; a second
# release that differs; the release command without its refusal of the placeholder maintainer.
countdown_architecture(${native} a)
foreach(fault IN ITEMS "package|SHA256SUMS does not match the files of countdown-"
        "signer|SHA256SUMS.asc is no good signature" "extra|listing is not the one RELEASING.md promises"
        "unsummed|SHA256SUMS does not name each file of countdown-")
  string(REPLACE "|" ";" fault "${fault}")
  list(GET fault 0 name)
  list(GET fault 1 says)
  countdown_check(guard-make-checked-${name} LABELS release make guard COMMAND make.sh checked-rejects ${name} ${rows}
                  TIMEOUT 60 REQUIRES tree make-release REJECTS "${says}")
endforeach()
list(GET download_commands 0 first)
countdown_check(guard-make-download LABELS release make guard COMMAND make.sh download-rejects ${native} ${download_commands}
                TIMEOUT 60 REQUIRES make-release REJECTS "README's '${first}' fails on a download")
countdown_check(guard-make-elsewhere LABELS release make guard COMMAND make.sh same-rejects ${native}:${a_DEBIAN}
                TIMEOUT 60 REQUIRES make-release REJECTS "the release made elsewhere differs")
countdown_check(guard-make-refusals LABELS release make guard
                COMMAND make.sh refusals ${bad}/make-placeholder.patch placeholder
                TIMEOUT 60 REQUIRES tree REJECTS "placeholder: not the refusal")
countdown_check(guard-make-next LABELS release make guard COMMAND make.sh next-rejects ${rows}
                TIMEOUT 60 REQUIRES make-release REJECTS "apt/Packages has no countdown [^ ]+-1 for ")
