#!/bin/sh
# Makes a release of the commit checked out here, from the root of a clone of this repository:
#   COUNTDOWN_SIGNING_KEY=<fingerprint> COUNTDOWN_MAINTAINER='Name <address>' sh release/make.sh <folder>
# Every row of the architectures' table is packed with its package workflow in a clean clone of
# HEAD; <folder> then gets countdown-<version>/ (the archives, packages, records, the source
# archive, the offer of the statically linked libraries' source, SHA256SUMS and its signature),
# apt/ (a signed flat apt repository of every release made into <folder>) and the public key as
# countdown-archive-keyring.pgp. RELEASING.md says when and how. It refuses, in one line, and
# makes nothing, when the release would not be what it says.
#   sh release/make.sh --machine
# checks only that this machine is current with Debian: exit 0 if it is; 1 if packages are behind,
# with the apt-get line that updates them on standard output; 2 if apt's lists cannot tell.
set -u
umask 022
export LC_ALL=C
nl='
'
say() { printf '%s\n' "$*"; }
refuse() {
    say "release/make.sh: $*" >&2
    exit "${status:-1}"
}
# CMake, the compilers, git, tar, gzip, xz and apt-ftparchive take settings from the environment
# (CMAKE_TOOLCHAIN_FILE, GIT_DIR, GZIP, XZ_OPT, APT_CONFIG, ...), and one such variable builds
# another release: what makes it runs with none but the path of programs and of temporary files.
clean() { env -i PATH="$PATH" ${TMPDIR+"TMPDIR=$TMPDIR"} LC_ALL=C GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null "$@"; }
usage="COUNTDOWN_SIGNING_KEY=<fingerprint> COUNTDOWN_MAINTAINER='Name <address>' sh release/make.sh <folder>"

machine_only=''
if [ $# -eq 1 ] && [ "$1" = --machine ]; then
    machine_only=1
else
    { [ $# -eq 1 ] && [ -n "$1" ]; } || refuse "give one folder to make the release into: $usage"
    maintainer=${COUNTDOWN_MAINTAINER:-}
    key=${COUNTDOWN_SIGNING_KEY:-}
    [ -n "$maintainer" ] || refuse "COUNTDOWN_MAINTAINER is not set: give the packages' maintainer as 'Name <address>'."
    # A line break would end the control field, and the cache entry, early, but not the offer.
    case $maintainer in *[[:cntrl:]]*)
        refuse "COUNTDOWN_MAINTAINER holds a line break or another control character: give the packages' maintainer as 'Name <address>', on one line."
        ;;
    esac
    printf '%s\n' "$maintainer" | grep -Eqx '[^<>]*[^<> ] <[^<> ]+@[^<> ]+>' ||
        refuse "COUNTDOWN_MAINTAINER is '$maintainer': give the packages' maintainer as 'Name <address>'."
    case $maintainer in
    *@example.org\> | *.example.org\>)
        refuse "COUNTDOWN_MAINTAINER is the placeholder '$maintainer': give the real maintainer's name and address."
        ;;
    esac
    [ -n "$key" ] || refuse "COUNTDOWN_SIGNING_KEY is not set: give the fingerprint of the OpenPGP key to sign the release with."
    case $key in *[[:cntrl:]]*)
        refuse "COUNTDOWN_SIGNING_KEY holds a line break or another control character: give the key's whole fingerprint (gpg --list-secret-keys shows it)."
        ;;
    esac
    key=$(say "$key" | tr -d ' ' | tr a-f A-F)
    printf '%s\n' "$key" | grep -Eqx '[0-9A-F]{40}|[0-9A-F]{64}' ||
        refuse "COUNTDOWN_SIGNING_KEY is '$COUNTDOWN_SIGNING_KEY': give the key's whole fingerprint (gpg --list-secret-keys shows it)."
fi

for tool in git:git cmake:cmake apt-cache:apt apt-ftparchive:apt-utils gpg:gpg sha256sum:coreutils \
    gpgv:gpgv gzip:gzip xz:xz-utils dpkg-deb:dpkg dpkg-query:dpkg; do
    command -v "${tool%%:*}" >/dev/null ||
        refuse "${tool%%:*} is missing: install it (Debian: apt-get install ${tool#*:})."
done

# The key must be one whose signatures stay hard to forge: Ed25519, or RSA of 3072 bits or more.
# The fingerprint may be a subkey's; the key it names signs.
if [ -z "$machine_only" ]; then
    listing=$(gpg --batch --with-colons --fixed-list-mode --list-secret-keys -- "$key" 2>/dev/null) ||
        refuse "gpg has no secret key $key (GNUPGHOME: ${GNUPGHOME:-~/.gnupg}): import it, or name one that gpg --list-secret-keys shows."
    named=$(say "$listing" | awk -F: -v fpr="$key" '$1 == "sec" || $1 == "ssb" { k = $0 } $1 == "fpr" && $10 == fpr { print k; exit }')
    [ -n "$named" ] || refuse "gpg's secret keys for $key have no key of that whole fingerprint: give the fingerprint itself."
    kind=$(say "$named" | awk -F: '{ print $4 "/" $3 "/" $17 }')
    case $kind in
    22/*/ed25519) ;;
    1/*)
        bits=$(say "$named" | cut -d: -f3)
        [ "$bits" -ge 3072 ] || refuse "key $key is RSA of $bits bits: sign with Ed25519, or RSA of 3072 bits or more."
        ;;
    *) refuse "key $key is of OpenPGP algorithm ${kind%%/*} (${kind#*/*/}): sign with Ed25519, or RSA of 3072 bits or more." ;;
    esac
    case $(say "$named" | cut -d: -f2) in [reid]) refuse "key $key is revoked, expired or invalid: sign with a valid one." ;; esac
    case $(say "$named" | cut -d: -f12) in *s*) ;; *) refuse "key $key cannot sign: name a key or subkey with signing capability." ;; esac
    [ "$(say "$named" | cut -d: -f15)" != '#' ] || refuse "gpg holds only a stub of key $key's secret part: sign where the secret key is."
fi

root=$(CDPATH='' cd -- "$(dirname -- "$0")/.." && pwd)
if [ -z "$machine_only" ]; then
    clean git -C "$root" rev-parse --verify --quiet HEAD >/dev/null || refuse "$root is not a git clone of countdown with a commit checked out."
    changes=$(clean git -C "$root" status --porcelain) || refuse "git cannot read the status of $root."
    [ -z "$changes" ] || refuse "$root has uncommitted changes (git status --porcelain): commit them, or stash them, first."
    case $1 in /*) folder=$1 ;; *) folder=$PWD/$1 ;; esac
    parent=$(dirname -- "$folder")
    { [ -d "$parent" ] && [ -w "$parent" ]; } || refuse "$parent is not a folder this user can write in: make it, or give another <folder>."
    [ ! -e "$folder" ] || [ -d "$folder" ] || refuse "$folder is not a folder."
fi

# 1. apt's lists: the suite's security lists must be among them, and not out of date, or what is
# "current" cannot be told.
codename=$(. /etc/os-release 2>/dev/null && say "${VERSION_CODENAME:-}")
[ -n "$codename" ] || status=2 refuse "/etc/os-release names no VERSION_CODENAME: this is no Debian release apt can be asked about."
eval "$(apt-config shell lists Dir::State::lists/d)"
now=$(date +%s)
security=''
for list in "${lists:-/var/lib/apt/lists/}"*_InRelease "${lists:-/var/lib/apt/lists/}"*_Release; do
    [ -f "$list" ] || continue
    # The release's own fields, before any signature's armour and its checksums.
    fields=$(sed -n '/^-----BEGIN PGP SIGNATURE/q; /^[A-Za-z0-9-]*:/p' "$list")
    say "$fields" | grep -qx 'Origin: Debian' || continue
    say "$fields" | grep -qx "Codename: $codename-security" || continue
    security=$list
    until=$(say "$fields" | sed -n 's/^Valid-Until: //p')
    if [ -n "$until" ]; then
        end=$(date -d "$until" +%s 2>/dev/null) || status=2 refuse "$list has a Valid-Until apt's date cannot read: $until."
        [ "$end" -gt "$now" ] || status=2 refuse "apt's lists of $codename-security are out of date (valid until $until): run apt-get update as root."
    fi
done
[ -n "$security" ] || status=2 refuse "apt's lists hold no $codename-security, so this machine cannot tell whether it is current: add Debian's $codename-security suite to apt's sources, then run apt-get update."

# 2. A clean clone of HEAD (for the machine check alone, this checkout), each row's preset
# configured at once: its version, and the packages of the tools that its record names.
{ tmp=$(CDPATH='' cd -- "${TMPDIR:-/tmp}" && pwd) && work=$(mktemp -d "$tmp/countdown-release.XXXXXX"); } ||
    refuse "mktemp cannot make a folder in ${TMPDIR:-/tmp}: set TMPDIR to a writable one."
stage=''
cleanup() {
    rm -rf "$work"
    [ -z "$stage" ] || rm -rf "$stage"
}
trap cleanup EXIT
trap 'exit 1' HUP INT TERM
sign() {
    gpg --batch --yes --local-user "$key!" "$@" 2>"$work/gpg.log" ||
        refuse "gpg cannot sign with key $key: $(grep -v '^gpg: using' "$work/gpg.log" | head -n 1)"
}
# The public key as published, and each signature checked as its users check it: gpg.conf can add
# signers (local-user) that -u does not replace.
published() {
    { gpg --batch --export --export-options export-minimal -- "$key" >"$1" 2>"$work/log" && [ -s "$1" ]; } ||
        refuse "gpg cannot export key $key: $(head -n 1 "$work/log")"
}
verified() {
    { gpgv --status-fd 1 --keyring "$keyring" "$@" >"$work/gpgv" 2>&1 &&
        [ "$(grep -c '^\[GNUPG:\] NEWSIG' "$work/gpgv")" = 1 ] && grep -q "^\[GNUPG:\] VALIDSIG $key " "$work/gpgv"; } ||
        refuse "gpg signs as $(sed -n 's/^\[GNUPG:\] \(VALIDSIG\|ERRSIG\) \([0-9A-F]*\) .*/\2/p' "$work/gpgv" | tr "$nl" ' ')not as key $key alone, as gpgv checks it: drop the local-user lines of gpg.conf (GNUPGHOME: ${GNUPGHOME:-~/.gnupg})."
}
src=$root
if [ -z "$machine_only" ]; then
    say "countdown" >"$work/probe"
    sign --output "$work/probe.sig" --detach-sign "$work/probe"
    keyring=$work/keyring.pgp
    published "$keyring"
    verified "$work/probe.sig" "$work/probe"
    src=$work/src
    commit=$(clean git -C "$root" rev-parse HEAD)
    { clean git clone --quiet --no-checkout "$root" "$src" &&
        clean git -C "$src" -c advice.detachedHead=false checkout --quiet --detach "$commit"; } >"$work/log" 2>&1 ||
        refuse "git cannot clone $root at HEAD: $(head -n 1 "$work/log")"
fi
{ clean cmake -P "$src/release/rows.cmake" >"$work/rows" 2>"$work/log" && [ -s "$work/rows" ]; } ||
    refuse "cmake cannot read the architectures' table: $(head -n 1 "$work/log")"
while IFS='|' read -r name preset debians; do
    # The release's trees are its clone's own; the machine check's go with the rest.
    set -- "-DCOUNTDOWN_DEBIAN_MAINTAINER=${maintainer:-countdown <countdown@localhost>}"
    [ -z "$machine_only" ] || set -- "$@" -B "$work/$preset"
    (cd "$src" && clean cmake --preset "$preset" "$@") </dev/null >"$work/configure-$name.log" 2>&1 &
    say "$!|$name|$preset|$debians" >>"$work/configures"
done <"$work/rows"
# Every configure ends before any refusal, so that none writes into a folder being removed.
while IFS='|' read -r pid name preset debians; do
    ended=0
    wait "$pid" || ended=$?
    say "$ended" >"$work/configured-$name"
done <"$work/configures"
version=''
: >"$work/tools"
while IFS='|' read -r pid name preset debians; do
    [ "$(cat "$work/configured-$name")" = 0 ] ||
        refuse "the configure with the $preset preset failed: $(grep -m 1 -A 2 'Error' "$work/configure-$name.log" | tr "$nl" ' ')"
    tree=$(sed -n 's/^-- Build files have been written to: //p' "$work/configure-$name.log")
    say "$name|$preset|$debians|$tree" >>"$work/trees"
    this=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$tree/CMakeCache.txt")
    [ -z "$version" ] || [ "$this" = "$version" ] || refuse "the $preset preset configures version $this, another preset $version."
    version=$this
    clean cmake -D "COUNTDOWN_CPACK_CONFIG=$tree/CPackConfig.cmake" -P "$src/release/build-tools.cmake" >>"$work/tools" ||
        refuse "the tools of the $preset packing cannot be looked up."
done <"$work/configures"

if [ -z "$machine_only" ]; then
    [ ! -e "$folder/countdown-$version" ] ||
        refuse "$folder already holds countdown-$version: bump the version (RELEASING.md), or make the release into another folder."
    # apt ignores a repository whose Release is older than the one it has.
    time=$(clean git -C "$src" log -1 --format=%ct)
    if [ -f "$folder/apt/Release" ]; then
        last=$(sed -n 's/^Date: //p' "$folder/apt/Release")
        [ "$(date -d "$last" +%s 2>/dev/null || say 0)" -lt "$time" ] ||
            refuse "$folder/apt/Release is dated $last, not before HEAD's commit time: commit the release after the last one."
    fi
    # The earlier releases' packages are signed into the repository again: each must be one that
    # its release's SHA256SUMS lists, with that checksum.
    for release in "$folder"/countdown-*/; do
        [ -d "$release" ] || continue
        [ -f "$release/SHA256SUMS" ] ||
            refuse "${release%/} has no SHA256SUMS, so its packages cannot go into the repository: restore it, or move that folder out of $folder."
        (cd "$release" && grep '\.deb$' SHA256SUMS | sha256sum --check --quiet --strict) >"$work/log" 2>&1 ||
            refuse "${release%/} has packages that are not those of its SHA256SUMS: $(head -n 1 "$work/log")"
        for deb in "$release"*.deb; do
            [ -f "$deb" ] || continue
            awk -v f="${deb##*/}" '$2 == f { found = 1 } END { exit !found }' "$release/SHA256SUMS" ||
                refuse "$deb is not in its release's SHA256SUMS: remove it, or it goes into the repository unchecked."
        done
    done
    [ -f "$src/NEWS.md" ] || refuse "HEAD has no NEWS.md, whose top entry names the version released."
    top=$(sed -n 's/^## \([^ ]*\) .*/\1/p' "$src/NEWS.md" | head -n 1)
    [ "$top" = "$version" ] ||
        refuse "NEWS.md's top entry is ${top:-missing}, but the version is $version: add the release's entry to NEWS.md, or bump the version."
fi

# 3. Each installed package that holds a tool, at every architecture it is installed for, beside
# the newest version that Debian's lists for this suite have (apt-cache madison, whatever apt's
# pins, holds and backports would choose).
native=$(dpkg --print-architecture)
install='' behind=''
cut -d '|' -f 2 "$work/tools" | sort -u | while read -r package; do
    [ -n "$package" ] || continue
    # shellcheck disable=SC2016 # dpkg-query's format
    dpkg-query --show --showformat='${binary:Package} ${Architecture} ${Version} ${db:Status-Status}\n' "${package%%:*}" 2>/dev/null |
        awk '$4 == "installed"'
done | while read -r package arch has _; do
    # By the name apt-get install takes: a foreign architecture's package qualified with it.
    name=${package%%:*}
    [ "$arch" = all ] || [ "$arch" = "$native" ] || name=$name:$arch
    say "$name $has"
done | sort -u >"$work/installed"
# shellcheck disable=SC2046 # package names, one word each
apt-cache madison $(cut -d ' ' -f 1 "$work/installed") 2>/dev/null |
    awk -F ' [|] ' -v s="$codename" '{ sub(/^ */, "", $1); split($3, w, " "); split(w[2], d, "/") }
        d[1] == s || d[1] == s "-updates" || d[1] == s "-security" { print $1, $2 }' >"$work/debian"
while read -r name has; do
    newest=$(awk -v p="$name" '$1 == p { print $2 }' "$work/debian" | {
        n=''
        while read -r v; do
            if [ -z "$n" ] || dpkg --compare-versions "$v" gt "$n"; then n=$v; fi
        done
        say "$n"
    })
    [ -n "$newest" ] ||
        refuse "$name $has, which makes the release's bytes, is in none of Debian's lists for $codename: install Debian's (apt-get update, then apt-get install --reinstall $name)."
    if dpkg --compare-versions "$has" lt "$newest"; then
        behind="$behind, $name $has (Debian has $newest)"
        install="$install $name=$newest"
    fi
done <"$work/installed"
if [ -n "$behind" ]; then
    [ -z "$machine_only" ] || say "apt-get install$install"
    refuse "this machine is behind Debian's $codename:${behind#,}; as root, run: apt-get install$install"
fi
[ -z "$machine_only" ] || exit 0

# 4. The packings, each with its workflow (tests included), at once.
while IFS='|' read -r name preset debians tree; do
    (cd "$src" && clean cmake --workflow --preset "$preset") >"$work/pack-$name.log" 2>&1 &
    say "$!|$name|$preset" >>"$work/packings"
done <"$work/trees"
failed=''
while IFS='|' read -r pid name preset; do
    wait "$pid" || failed="$failed $preset"
done <"$work/packings"
for preset in $failed; do
    name=$(awk -F '|' -v p="$preset" '$2 == p { print $1 }' "$work/trees")
    tail -n 20 "$work/pack-$name.log" >&2
done
[ -z "$failed" ] || refuse "the workflow of${failed} failed (its last lines above)."

# 5. The release's folder, staged beside <folder>'s so that it is moved into place whole.
stage=$(mktemp -d "$parent/.countdown-release.XXXXXX") || refuse "mktemp cannot make a folder in $parent."
out=$stage/countdown-$version
mkdir "$out"
while IFS='|' read -r name preset debians tree; do
    for file in "$tree"/*.tar.gz "$tree"/*.tar.gz.sha256 "$tree"/*.deb "$tree"/*.buildinfo; do
        [ -f "$file" ] || refuse "the $preset packing left no ${file##*/} in $tree."
        cp -- "$file" "$out/"
    done
done <"$work/trees"
first=$(head -n 1 "$work/trees" | cut -d '|' -f 4)
clean cmake --build "$first" --target source-archive >"$work/source.log" 2>&1 ||
    refuse "the source archive cannot be made: $(tail -n 1 "$work/source.log")"
cp -- "$first/countdown-$version.tar.gz" "$first/countdown-$version.tar.gz.sha256" "$out/"

# The licences of the C library (LGPL) and of GCC's runtime ask for their source, or a written
# offer of it, beside a program that holds them: the source packages that the packages name.
day=$(date -u -d "@$time" +%Y-%m-%d)
: >"$work/sources"
for deb in "$out"/*.deb; do
    dpkg-deb --field "$deb" Static-Built-Using Built-Using | sed 's/^[^:]*: //' | tr ',' "$nl" |
        sed -n "s/^ *\([a-z0-9][-+.a-z0-9]*\) (= \([^ )]*\)) *$/\1 \2 ${deb##*/}/p" >>"$work/sources"
done
[ -s "$work/sources" ] || refuse "the packages name no source package in Static-Built-Using or Built-Using."
{
    say "countdown $version: the source of the libraries in its programs"
    say ""
    say "Each program in countdown $version's archives and Debian packages is linked statically with"
    say "the GNU C library (LGPL 2.1 or later) and GCC 12's runtime (GPL 3 with the GCC Runtime"
    say "Library Exception), as Debian built them. Their source is that of these Debian source"
    say "packages, at these versions, each in the packages named:"
    say ""
    sort -u "$work/sources" | awk '{ k = $1 " " $2; if (!(k in p)) o[++n] = k; p[k] = p[k] (p[k] == "" ? "" : ", ") $3 }
        END { for (i = 1; i <= n; i++) printf "  %s: %s\n", o[i], p[o[i]] }'
    say ""
    say "The archive of each processor holds the same program as its packages. On Debian, with"
    say "deb-src lines in apt's sources, 'apt-get source <package>=<version>' fetches each of them,"
    say "for instance 'apt-get source $(sort -u "$work/sources" | head -n 1 | awk '{ print $1 "=" $2 }')'; once Debian's mirrors have"
    say "moved on, Debian's snapshot archive keeps every version Debian published."
    say ""
    say "For three years from $day, the maintainer of this release, $maintainer,"
    say "will give anyone who asks the complete corresponding source of these libraries, on a"
    say "medium customarily used for software interchange, for no more than the cost of making"
    say "and sending the copy."
} >"$out/source-offer.txt"

(cd "$out" && find . -maxdepth 1 -type f ! -name 'SHA256SUMS*' | sed 's|^\./||' | sort | xargs sha256sum --) >"$out/SHA256SUMS" ||
    refuse "sha256sum cannot checksum the release's files."
sign --armor --output "$out/SHA256SUMS.asc" --detach-sign "$out/SHA256SUMS"

# 6. The apt repository: every release's packages in this folder (checked above against their
# release's SHA256SUMS), this one's among them.
apt=$stage/apt
mkdir "$apt" "$apt/pool"
for release in "$folder"/countdown-*/; do
    [ -d "$release" ] || continue
    cp -- "$release"/*.deb "$apt/pool/"
done
cp -- "$out"/*.deb "$apt/pool/"
architectures=$(for deb in "$apt"/pool/*.deb; do dpkg-deb --field "$deb" Architecture; done | sort -u | tr "$nl" ' ')
architectures=${architectures% }
# Each package's paragraph in the order of its file's name (the glob's, in the C locale), whatever
# order the filesystem lists them in.
(cd "$apt" && for deb in pool/*.deb; do clean apt-ftparchive packages "$deb" || exit 1; done) >"$apt/Packages" 2>"$work/log" ||
    refuse "apt-ftparchive cannot index the packages: $(head -n 1 "$work/log")"
clean gzip -9n <"$apt/Packages" >"$apt/Packages.gz"
clean xz -6 --threads=1 <"$apt/Packages" >"$apt/Packages.xz"
date=$(date -u -d "@$time" '+%a, %d %b %Y %H:%M:%S UTC')
(cd "$apt" && clean apt-ftparchive -o APT::FTPArchive::Release::Origin=countdown \
    -o APT::FTPArchive::Release::Label=countdown -o "APT::FTPArchive::Release::Date=$date" \
    -o "APT::FTPArchive::Release::Architectures=$architectures" \
    -o "APT::FTPArchive::Release::Description=countdown's Debian packages" release .) >"$work/Release" 2>"$work/log" ||
    refuse "apt-ftparchive cannot write the Release file: $(head -n 1 "$work/log")"
mv "$work/Release" "$apt/Release"
sign --clearsign --output "$apt/InRelease" "$apt/Release"
sign --armor --output "$apt/Release.gpg" --detach-sign "$apt/Release"
keyring=$stage/countdown-archive-keyring.pgp
published "$keyring"
verified "$out/SHA256SUMS.asc" "$out/SHA256SUMS"
verified "$apt/InRelease"
verified "$apt/Release.gpg" "$apt/Release"

# 7. Into place: the release's folder whole, then the repository and the key.
{ mkdir -p "$folder" && mv "$out" "$folder/"; } || refuse "countdown-$version cannot be moved into $folder."
[ ! -e "$folder/apt" ] || mv "$folder/apt" "$stage/apt.old" || refuse "$folder/apt cannot be replaced."
{ mv "$apt" "$folder/apt" && mv "$stage/countdown-archive-keyring.pgp" "$folder/"; } ||
    refuse "the repository cannot be moved into $folder."
say "Made countdown $version in $folder: countdown-$version/, apt/ ($architectures) and countdown-archive-keyring.pgp, signed by $key."
