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
countdown_check(make-refusals LABELS release make COMMAND make.sh refusals TIMEOUT 120 REQUIRES tree COST 90)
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
