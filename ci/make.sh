#!/usr/bin/env bash
# make.sh <step> [<argument>...]: the release command (release/make.sh), run as RELEASING.md says,
# with a throwaway Ed25519 key: the release made once (the fixture others read), checked, made
# again elsewhere, refused where it must be, and the next release made into the same folder.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"

step_name=$1
shift
# In quotes, with a comma, as some of Debian's maintainers are named.
maintainer='"countdown CI, its tests" <ci@localhost>'
made=$(made_release)
gnupg="$ci_work/make-release/gnupg"
key_of() { gpg --homedir "$1" --batch --with-colons --list-secret-keys 2>/dev/null | awk -F: '$1 == "fpr" { print $10; exit }'; }
# A throwaway key in a new GNUPGHOME: Ed25519 unless another algorithm is given.
new_key() {
    mkdir -m 700 "$1"
    homes+=("$1")
    gpg --homedir "$1" --batch --passphrase '' --quick-gen-key "countdown CI <ci@localhost>" "${2:-ed25519}" sign never \
        >/dev/null 2>&1 || fail "gpg cannot make a throwaway ${2:-ed25519} key"
}
stop_agent() { gpgconf --homedir "$1" --kill gpg-agent 2>/dev/null || true; }
# The agents of every GNUPGHOME this check made stop with it, however it ends.
homes=()
stop_agents() {
    local home
    for home in "${homes[@]}"; do stop_agent "$home"; done
}
trap 'status=$?; stop_agents; leave "$status"' EXIT
# The fixture's key in a GNUPGHOME of the check's own, so that its agent is the check's to stop.
own_key() {
    mkdir -m 700 "$work/gnupg"
    cp -a "$gnupg/." "$work/gnupg/" && rm -f "$work/gnupg"/S.*
    gnupg=$work/gnupg
    homes+=("$gnupg")
}
# The release command as RELEASING.md writes it (the check's first argument), from the root of
# the clone given, into the folder given.
makes() {
    local command=${documented:?}
    # shellcheck disable=SC2016 # expanded by the shell that runs the command
    local k='"$key"' m='"$maintainer"' f='"$folder"'
    command=${command//<fingerprint>/$k}
    command=${command//"'Name <address>'"/$m}
    command=${command//<folder>/$f}
    [[ $command != *'<'* ]] || fail "RELEASING.md's command has a placeholder this check does not know: $documented"
    (cd "$1" && GNUPGHOME=$gnupg key=$(key_of "$gnupg") maintainer=$maintainer folder=$2 bash -c "$command")
}
# A new top entry in a clone's NEWS.md, for the version given, dated today, as RELEASING.md asks.
news_entry() {
    awk -v entry="## $2 ($(date -u +%Y-%m-%d))" '!done && /^## / { print entry "\n\n- Rebuilt.\n"; done = 1 } { print }' \
        "$1/NEWS.md" >"$1/NEWS.new" && mv "$1/NEWS.new" "$1/NEWS.md"
}
committed() { git -C "$1" -c user.name=ci -c user.email=ci@localhost -c commit.gpgsign=false commit -qam "$2"; }
# Every file under a folder with its checksum, but the signatures, which differ with each run.
unsigned_sums() { (cd "$1" && find . -type f ! -name '*.asc' ! -name InRelease ! -name Release.gpg | LC_ALL=C sort | xargs sha256sum --); }
# The entries of a folder, a line each, folders ending in a slash.
entries() { (cd "$1" && find . -mindepth 1 \( -type d -printf '%P/\n' \) -o -printf '%P\n' | LC_ALL=C sort); }

# What RELEASING.md promises a release folder holds, for the versions given (the Debian version
# adds -1): the archive name and Debian names of each row are given to the check as
# <name>:<debian>[,<debian>...] arguments.
promised() {
    local version rows=("${@:2}") row debian
    for version in $1; do
        printf '%s\n' "countdown-$version/" "countdown-$version/SHA256SUMS" "countdown-$version/SHA256SUMS.asc" \
            "countdown-$version/countdown-$version.tar.gz" "countdown-$version/countdown-$version.tar.gz.sha256" \
            "countdown-$version/source-offer.txt"
        for row in "${rows[@]}"; do
            printf '%s\n' "countdown-$version/countdown-$version-linux-${row%%:*}."{tar.gz,tar.gz.sha256,buildinfo}
            for debian in ${row#*:}; do
                printf '%s\n' "countdown-$version/countdown_$version-1_$debian.deb" "apt/pool/countdown_$version-1_$debian.deb"
            done
        done
    done
    printf '%s\n' apt/ apt/pool/ apt/Packages apt/Packages.gz apt/Packages.xz apt/Release apt/InRelease \
        apt/Release.gpg countdown-archive-keyring.pgp
}
listed_as_promised() {
    local folder=$1 versions=$2 one
    shift 2
    diff -u <(promised "$versions" "${@//,/ }" | LC_ALL=C sort) <(entries "$folder") ||
        fail "the release folder's listing is not the one RELEASING.md promises"
    # Each release's SHA256SUMS names every file promised beside it, each once: sha256sum --check
    # passes over a file it leaves out, which its signature then does not cover.
    for one in $versions; do
        diff -u <(promised "$one" "${@//,/ }" | sed -n "s|^countdown-$one/||p" |
            grep -vx -e '' -e SHA256SUMS -e SHA256SUMS.asc | LC_ALL=C sort) \
            <(sed 's/^[0-9a-f]\{64\} [ *]//' "$folder/countdown-$one/SHA256SUMS" | LC_ALL=C sort) ||
            fail "SHA256SUMS does not name each file of countdown-$one once"
    done
}
# The release folder checked as a user and as apt would: every checksum, every signature by the
# key beside it, the repository's Release and its indexes.
checked() {
    local folder=$1 version=$2 field
    (cd "$folder/countdown-$version" && sha256sum --check --strict SHA256SUMS) || fail "SHA256SUMS does not match the files of countdown-$version"
    (cd "$folder/countdown-$version" && gpgv --keyring ../countdown-archive-keyring.pgp SHA256SUMS.asc SHA256SUMS) ||
        fail "SHA256SUMS.asc is no good signature by the key of countdown-archive-keyring.pgp"
    (cd "$folder/apt" && gpgv --keyring ../countdown-archive-keyring.pgp InRelease && gpgv --keyring ../countdown-archive-keyring.pgp Release.gpg Release) ||
        fail "apt/InRelease or apt/Release.gpg is no good signature by the key of countdown-archive-keyring.pgp"
    gpgv --keyring "$folder/countdown-archive-keyring.pgp" --output - "$folder/apt/InRelease" 2>/dev/null | cmp -s - "$folder/apt/Release" ||
        fail "apt/InRelease signs another text than apt/Release"
    { cmp -s <(gzip -dc "$folder/apt/Packages.gz") "$folder/apt/Packages" && cmp -s <(xz -dc "$folder/apt/Packages.xz") "$folder/apt/Packages"; } ||
        fail "apt/Packages.gz or apt/Packages.xz is not apt/Packages"
    # Release: the three indexes and no other, each checksum right; its fields as promised, dated
    # with the release commit's time.
    (cd "$folder/apt" && "$python" - Release "$(git -C "$3" log -1 --format=%ct)" "${@:4}") <<'EOF_PY' || fail "apt/Release is not as promised"
import email.utils, hashlib, sys
from debian.deb822 import Release
release = Release(open(sys.argv[1]))
faults = []
files = sorted(entry["name"] for entry in release["SHA256"])
if files != ["Packages", "Packages.gz", "Packages.xz"]:
    faults.append(f"it indexes {files}")
for entry in release["SHA256"]:
    if hashlib.sha256(open(entry["name"], "rb").read()).hexdigest() != entry["sha256"]:
        faults.append(f"its SHA256 of {entry['name']} is wrong")
for name in ("Origin", "Label"):
    if release.get(name) != "countdown":
        faults.append(f"its {name} is {release.get(name)!r}")
if "Valid-Until" in release:
    faults.append("it has a Valid-Until")
date = email.utils.parsedate_to_datetime(release.get("Date", "Thu, 01 Jan 1970 00:00:00 +0000"))
if int(date.timestamp()) != int(sys.argv[2]) or not release["Date"].endswith(" UTC"):
    faults.append(f"its Date {release.get('Date')} is not the release commit's time in UTC")
if sorted(release.get("Architectures", "").split()) != sorted(" ".join(sys.argv[3:]).split()):
    faults.append(f"its Architectures are {release.get('Architectures')!r}")
for fault in faults:
    print(f"apt/Release: {fault}")
sys.exit(1 if faults else 0)
EOF_PY
    # Each package's maintainer and the offer's are the one given.
    for deb in "$folder/countdown-$version"/*.deb; do
        field=$(dpkg-deb --field "$deb" Maintainer)
        [[ $field == "$maintainer" ]] || fail "${deb##*/}'s Maintainer is $field, not $maintainer"
    done
    # The offer names every source package that a package says its program holds.
    for deb in "$folder/countdown-$version"/*.deb; do
        for field in Static-Built-Using Built-Using; do
            dpkg-deb --field "$deb" "$field" | tr ',' '\n' | sed -n 's/^ *\([^ ]*\) (= \([^)]*\)).*/\1 \2/p'
        done
    done | sort -u | while read -r source source_version; do
        grep -q "^  $source $source_version: " "$folder/countdown-$version/source-offer.txt" ||
            fail "source-offer.txt does not offer $source $source_version"
    done
    grep -q "For three years from $(date -u -d "@$(git -C "$3" log -1 --format=%ct)" +%Y-%m-%d), the maintainer of this release, $maintainer," \
        "$folder/countdown-$version/source-offer.txt" || fail "source-offer.txt gives no three years' offer by the maintainer"
}
# Whether an index names a package of each version given for each Debian architecture given.
indexes() {
    local deb one
    for deb in "${@:3}"; do
        for one in $2; do
            "$python" - "$1" "$deb" "$one-1" <<'EOF_PY' || fail "apt/Packages has no countdown $one-1 for $deb"
import sys
from debian.deb822 import Packages
sys.exit(0 if any(p["Architecture"] == sys.argv[2] and p["Version"] == sys.argv[3] for p in Packages.iter_paragraphs(open(sys.argv[1]))) else 1)
EOF_PY
        done
    done
}
# The architectures' names and their Debian names given to a check, as the Debian names alone.
debian_names() { local row; for row; do printf '%s ' "${row#*:}"; done | tr ',' ' '; }

case $step_name in
made)
    documented=$1
    # The fixture: the release made once, from a clone of the tree, for the checks below, the apt
    # checks (which serve its apt/) and the release check (its countdown-<version>/).
    new_key "$gnupg"
    clone_tree "$work/countdown"
    makes "$work/countdown" "$made" || fail "the release command failed"
    entries "$made"
    ;;
checked-rejects)
    # A copy of the release with one fault: a package's byte changed, SHA256SUMS signed by another
    # key, a file that is not promised, SHA256SUMS leaving a file out.
    cp -a "$made" "$work/copy"
    made=$work/copy
    case $1 in
    package) flip_byte "$made/countdown-$version/$(package_name "${2#*:}")" ;;
    signer)
        new_key "$work/other"
        gpg --homedir "$work/other" --batch --yes --armor --output "$made/countdown-$version/SHA256SUMS.asc" \
            --detach-sign "$made/countdown-$version/SHA256SUMS" 2>/dev/null
        ;;
    extra) echo stray >"$made/countdown-$version/notes.txt" ;;
    unsummed)
        # SHA256SUMS without the source archive's line, signed again by the release's key.
        own_key
        sed -i "/  countdown-${version}[.]tar[.]gz\$/d" "$made/countdown-$version/SHA256SUMS"
        gpg --homedir "$gnupg" --batch --yes --armor --output "$made/countdown-$version/SHA256SUMS.asc" \
            --detach-sign "$made/countdown-$version/SHA256SUMS" 2>/dev/null
        ;;
    esac
    shift
    read -ra debs <<<"$(debian_names "$@")"
    checked "$made" "$version" "$tree" "${debs[@]}"
    listed_as_promised "$made" "$version" "$@"
    ;;
checked)
    read -ra debs <<<"$(debian_names "$@")"
    checked "$made" "$version" "$tree" "${debs[@]}"
    listed_as_promised "$made" "$version" "$@"
    echo "checked: every checksum and signature, apt/Release, source-offer.txt, the listing"
    ;;
download | download-rejects)
    # README's check of one downloaded file, as written, in a folder that holds only it, the
    # checksums, their signature and the key; for the guard, the archive with one byte changed.
    mkdir "$work/download"
    file=$(archive_name "${1%%:*}").tar.gz
    cp "$made/countdown-$version/"{SHA256SUMS,SHA256SUMS.asc,"$file"} "$made/countdown-archive-keyring.pgp" "$work/download/"
    [[ $step_name == download ]] || flip_byte "$work/download/$file"
    for command in "${@:2}"; do
        (cd "$work/download" && bash -c "$command") || fail "README's '$command' fails on a download"
    done
    ;;
same-rejects)
    # The comparison shown a copy of the release with one byte of a package changed.
    cp -a "$made" "$work/again"
    flip_byte "$work/again/apt/pool/$(package_name "${1#*:}")"
    diff -u <(unsigned_sums "$made") <(unsigned_sums "$work/again") || fail "the release made elsewhere differs"
    ;;
elsewhere)
    documented=$1
    # Made again from another clone, in another path, with another umask and time zone: every file
    # but the signatures the same bytes.
    own_key
    mkdir "$work/other place [2]"
    git clone -q "$tree" "$work/other place [2]/countdown"
    (umask 077 && TZ=Pacific/Kiritimati makes "$work/other place [2]/countdown" "$work/again") ||
        fail "the release command failed elsewhere"
    diff -u <(unsigned_sums "$made") <(unsigned_sums "$work/again") || fail "the release made elsewhere differs"
    unreadable=$(find "$work/again" ! -perm -o+r)
    [[ -z $unreadable ]] || fail "made with umask 077, these are not for all to read: $unreadable"
    echo "the same bytes, but the signatures: $(unsigned_sums "$made" | wc -l) files"
    ;;
refusals)
    # Each refusal, cheapest first, in a line of its own, leaving nothing behind. Each case is
    # <name>|<regex of the one line>; its setup is below. For a guard: a patch for the clone,
    # and the one case to run.
    new_key "$work/gnupg"
    gnupg=$work/gnupg
    clone_tree "$work/countdown"
    if (($# > 0)); then
        { git -C "$work/countdown" apply "$1" && committed "$work/countdown" "Known bad"; } || fail "$1 does not apply"
    fi
    key=$(key_of "$gnupg")
    # apt's state with Debian's security lists left out, or out of date, and dpkg's with libc6-dev
    # one version behind Debian's newest, for every architecture it is installed for.
    lists=$(apt-config shell lists Dir::State::lists/d | sed -n "s/^lists='\(.*\)'$/\1/p")
    mkdir "$work/no-security" "$work/stale-security"
    codename=$(sed -n 's/^VERSION_CODENAME=//p' /etc/os-release)
    for list in "$lists"*; do
        [[ -f $list ]] || continue
        if [[ $list == *Release ]] && grep -qx "Codename: $codename-security" "$list"; then
            sed 's/^Valid-Until: .*/Valid-Until: Sat, 01 Jan 2000 00:00:00 UTC/' "$list" >"$work/stale-security/${list##*/}"
        elif [[ ${list##*/} != *"$codename-security"* ]]; then
            ln -s "$list" "$work/no-security/"
        fi
        [[ -e $work/stale-security/${list##*/} ]] || ln -s "$list" "$work/stale-security/"
    done
    mkdir "$work/dpkg"
    for file in /var/lib/dpkg/*; do [[ ${file##*/} == status ]] || ln -s "$file" "$work/dpkg/"; done
    native=$(dpkg --print-architecture)
    has=$(dpkg-query --show --showformat='${Version}' "libc6-dev:$native")
    older=$(apt-cache madison libc6-dev | awk -F ' [|] ' '{ print $2 }' | while read -r v; do
        dpkg --compare-versions "$v" lt "$has" && echo "$v"; done | head -n 1)
    older=${older:-$has~1}
    "$python" - "$older" >"$work/dpkg/status" <<'EOF_PY'
import sys
from debian.deb822 import Deb822
for paragraph in Deb822.iter_paragraphs(open("/var/lib/dpkg/status")):
    if paragraph.get("Package") == "libc6-dev" and paragraph.get("Status", "").endswith(" installed"):
        paragraph["Version"] = sys.argv[1]
    sys.stdout.write(paragraph.dump() + "\n")
EOF_PY
    newest=$(apt-cache madison libc6-dev | awk -F ' [|] ' '{ print $2 }' | head -n 1)
    # Each by the name apt-get takes, a foreign architecture's qualified, in the order of the names.
    mapfile -t behind < <(dpkg-query --show --showformat='${Architecture} ${db:Status-Status}\n' libc6-dev |
        awk -v n="$native" '$2 == "installed" { print ($1 == n ? "libc6-dev" : "libc6-dev:" $1) }' | LC_ALL=C sort)
    said='' install=''
    for name in "${behind[@]}"; do
        said+=", $name ${older//+/[+]} \\(Debian has ${newest//+/[+]}\\)" install+=" $name=$newest"
    done
    for state in no-security stale-security behind; do
        printf 'Dir::State::lists "%s/";\nDir::Cache::pkgcache "";\nDir::Cache::srcpkgcache "";\n' \
            "$([[ $state == behind ]] && echo "${lists%/}" || echo "$work/$state")" >"$work/$state.conf"
    done
    echo 'Dir::State::status "'"$work/dpkg/status"'";' >>"$work/behind.conf"
    # apt's policy pinned to the version installed: Debian's newest is what counts, not the
    # candidate that a pin, a hold or a backport makes.
    printf 'Package: libc6-dev\nPin: version %s\nPin-Priority: 1001\n' "$older" >"$work/pinned.pref"
    echo 'Dir::Etc::preferences "'"$work/pinned.pref"'";' >>"$work/behind.conf"
    # The NEWS entry of another version, at the top, committed.
    git clone -q "$work/countdown" "$work/news"
    news_entry "$work/news" 9.9.9
    committed "$work/news" "Add the next version's entry"
    mkdir -p "$work/out-present/release/countdown-$version" "$work/out-environment/release/countdown-$version" \
        "$work/out-earlier/release/apt" "$work/logs" "$work/failing"
    # A cross compiler that fails, found first on the PATH: one configure fails, the others not.
    printf '#!/bin/sh\nexit 1\n' >"$work/failing/aarch64-linux-gnu-g++"
    chmod +x "$work/failing/aarch64-linux-gnu-g++"
    echo "Date: Fri, 01 Jan 2100 00:00:00 UTC" >"$work/out-earlier/release/apt/Release"
    # An earlier release without its SHA256SUMS, and one with a package that it does not list.
    for state in no-sums stray-package; do
        mkdir -p "$work/out-$state/release/countdown-1.0.0"
        echo package >"$work/out-$state/release/countdown-1.0.0/countdown_1.0.0-1_amd64.deb"
    done
    (cd "$work/out-stray-package/release/countdown-1.0.0" && sha256sum -- *.deb >SHA256SUMS && echo stray >stray.deb)
    gen_key() { new_key "$work/$1" "$1" && key_of "$work/$1"; }
    homes+=("$work/rsa2048" "$work/nistp256")
    cases=(
        "no-folder|give one folder to make the release into"
        "no-maintainer|COUNTDOWN_MAINTAINER is not set"
        "bad-maintainer|COUNTDOWN_MAINTAINER is 'nobody': give the packages' maintainer as 'Name <address>'"
        "placeholder|COUNTDOWN_MAINTAINER is the placeholder 'countdown authors <countdown@example.org>'"
        "maintainer-lines|COUNTDOWN_MAINTAINER holds a line break or another control character"
        "no-key|COUNTDOWN_SIGNING_KEY is not set"
        "unknown-key|gpg has no secret key 0123456789ABCDEF0123456789ABCDEF01234567"
        "key-lines|COUNTDOWN_SIGNING_KEY holds a line break or another control character"
        "rsa2048|key [0-9A-F]{40} is RSA of 2048 bits: sign with Ed25519, or RSA of 3072 bits or more"
        "nistp256|key [0-9A-F]{40} is of OpenPGP algorithm 19 \\(nistp256\\)"
        "two-signers|gpg signs as [0-9A-F]+ [0-9A-F]+ not as key $key alone"
        "uncommitted|has uncommitted changes \\(git status --porcelain\\)"
        "configure|the configure with the package-aarch64 preset failed: CMake Error"
        "no-security|apt's lists hold no $codename-security"
        "stale-security|apt's lists of $codename-security are out of date \\(valid until Sat, 01 Jan 2000"
        "present|already holds countdown-$version"
        "environment|already holds countdown-$version"
        "earlier|apt/Release is dated Fri, 01 Jan 2100 00:00:00 UTC, not before HEAD's commit time"
        "no-sums|countdown-1.0.0 has no SHA256SUMS, so its packages cannot go into the repository"
        "stray-package|countdown-1.0.0/stray.deb is not in its release's SHA256SUMS"
        "news|NEWS.md's top entry is 9.9.9, but the version is $version"
        "behind|this machine is behind Debian's $codename: ${said#, }; as root, run: apt-get install${install//+/[+]}$"
    )
    for entry in "${cases[@]}"; do
        case_name=${entry%%|*} says=${entry#*|}
        [[ -z ${2:-} || $2 == "$case_name" ]] || continue
        folder="$work/out-$case_name/release"
        mkdir -p "$work/out-$case_name" "$work/tmp-$case_name"
        env=(GNUPGHOME="$gnupg" COUNTDOWN_SIGNING_KEY="$key" COUNTDOWN_MAINTAINER="$maintainer")
        clone=$work/countdown args=("$folder")
        case $case_name in
        no-folder) args=() ;;
        no-maintainer) env=("${env[@]:0:2}") ;;
        bad-maintainer) env[2]=COUNTDOWN_MAINTAINER=nobody ;;
        placeholder) env=("COUNTDOWN_MAINTAINER=countdown authors <countdown@example.org>") ;;
        maintainer-lines) env[2]="COUNTDOWN_MAINTAINER=$maintainer"$'\nMaintainer: someone else' ;;
        no-key) env=("${env[0]}" "${env[2]}") ;;
        unknown-key) env[1]=COUNTDOWN_SIGNING_KEY=0123456789abcdef0123456789abcdef01234567 ;;
        key-lines) env[1]="COUNTDOWN_SIGNING_KEY=$key"$'\n--homedir' ;;
        rsa2048 | nistp256) env=(GNUPGHOME="$work/$case_name" COUNTDOWN_SIGNING_KEY="$(gen_key "$case_name")" "${env[2]}") ;;
        two-signers)
            # The key named, and beside it another that gpg.conf has gpg sign with too.
            mkdir -m 700 "$work/two-signers"
            cp -a "$gnupg/." "$work/two-signers/" && rm -f "$work/two-signers"/S.*
            homes+=("$work/two-signers")
            gpg --homedir "$work/two-signers" --batch --passphrase '' --quick-gen-key "other <other@localhost>" ed25519 sign never \
                >/dev/null 2>&1 || fail "gpg cannot make a throwaway key"
            echo "local-user $(gpg --homedir "$work/two-signers" --batch --with-colons --list-secret-keys other |
                awk -F: '$1 == "fpr" { print $10; exit }')" >"$work/two-signers/gpg.conf"
            env[0]=GNUPGHOME=$work/two-signers
            ;;
        uncommitted) touch "$clone/stray" ;;
        configure) env+=(PATH="$work/failing:$PATH") ;;
        environment) env+=(CMAKE_TOOLCHAIN_FILE="$work/no-toolchain.cmake" GIT_DIR="$work/no-git" XZ_OPT=--check=sha256) ;;
        no-security | stale-security | behind) env+=(APT_CONFIG="$work/$case_name.conf") ;;
        news) clone=$work/news ;;
        esac
        [[ $case_name != behind ]] || env+=(DPKG_ADMINDIR="$work/dpkg")
        before=$(entries "$work/out-$case_name")
        status=0
        (cd "$clone" && env -u COUNTDOWN_SIGNING_KEY -u COUNTDOWN_MAINTAINER "${env[@]}" TMPDIR="$work/tmp-$case_name" \
            sh release/make.sh "${args[@]}") >"$work/logs/$case_name.out" 2>"$work/logs/$case_name.err" || status=$?
        rm -f "$clone/stray"
        line=$(cat "$work/logs/$case_name.err")
        printf '%-15s %s\n' "$case_name" "$line"
        ((status != 0)) || fail "$case_name: the release command made a release"
        [[ $line != *$'\n'* && $line =~ ^release/make.sh:\ .*$says ]] ||
            fail "$case_name: not the refusal '$says' in one line, but: $line"
        [[ $(entries "$work/out-$case_name") == "$before" && -z $(entries "$work/tmp-$case_name") ]] ||
            fail "$case_name: the refusal left files behind"
        if [[ $case_name == behind ]]; then
            # The line it gives installs, as apt-get itself finds in the same state.
            # shellcheck disable=SC2086 # the line's words
            APT_CONFIG=$work/behind.conf apt-get --simulate ${line##*run: apt-get } >"$work/simulated" 2>&1 ||
                fail "$case_name: apt-get cannot run its line: $(cat "$work/simulated")"
            for name in "${behind[@]}"; do
                grep -q "^Inst $name \[$older\] ($newest " "$work/simulated" ||
                    fail "$case_name: its line does not install $name $newest: $(cat "$work/simulated")"
            done
        fi
    done
    if (($# == 0)); then
        # The machine check alone, as .ci/run runs it: silent where the machine is current, and
        # where it is behind, the same line, for .ci/run to run.
        out=$(cd "$work/countdown" && sh release/make.sh --machine 2>&1) ||
            fail "release/make.sh --machine finds this machine behind Debian: $out"
        [[ -z $out ]] || fail "release/make.sh --machine says, of a machine that is current: $out"
        status=0
        out=$(cd "$work/countdown" && APT_CONFIG=$work/behind.conf DPKG_ADMINDIR=$work/dpkg sh release/make.sh --machine 2>/dev/null) ||
            status=$?
        [[ $status == 1 && $out == "apt-get install$install" ]] ||
            fail "release/make.sh --machine, behind, exits with $status and prints '$out', not 1 and its install line"
        echo "release/make.sh --machine: silent when current; behind, it prints: $out"
    fi
    ;;
next-rejects)
    # The first release's index, which lacks the next version's packages.
    read -ra debs <<<"$(debian_names "$@")"
    indexes "$made/apt/Packages" "$version ${version%.*}.$((${version##*.} + 1))" "${debs[@]}"
    ;;
next)
    documented=$1
    shift
    # The next release, made into a copy of the first's folder the same day: a version bump and its
    # NEWS entry, committed in a clone. Its folder is a fixture too, for the apt checks' upgrade.
    own_key
    cp -a "$made" "$work/release"
    clone_tree "$work/countdown"
    next=${version%.*}.$((${version##*.} + 1))
    sed -i "s/^project(countdown VERSION $version /project(countdown VERSION $next /" "$work/countdown/CMakeLists.txt"
    news_entry "$work/countdown" "$next"
    committed "$work/countdown" "Release $next"
    makes "$work/countdown" "$work/release" || fail "the next release's command failed"
    made=$work/release
    read -ra debs <<<"$(debian_names "$@")"
    checked "$made" "$next" "$work/countdown" "${debs[@]}"
    listed_as_promised "$made" "$version $next" "$@"
    diff -u <(unsigned_sums "$(made_release)/countdown-$version") <(unsigned_sums "$made/countdown-$version") ||
        fail "the next release changed the first's folder"
    indexes "$made/apt/Packages" "$version $next" "${debs[@]}"
    first=$(sed -n 's/^Date: //p' "$(made_release)/apt/Release") second=$(sed -n 's/^Date: //p' "$made/apt/Release")
    (($(date -d "$second" +%s) > $(date -d "$first" +%s))) || fail "apt/Release's Date $second is not after the first's, $first"
    echo "countdown $version and $next in one repository, dated $first and $second"
    ;;
*) fail "no step $step_name" ;;
esac
