#!/usr/bin/env bash
# release-command.sh <case> <command>...: the README's release check, its commands run as written
# with <folder> a read-only copy of what repack-<arch> (ARCH) packed, by an ordinary user from a
# clone of its own. The copy is changed as the case says, for the one command: identical,
# archive-changed, sha256-changed, package-changed, missing-package, hostile-version, no-record,
# not-ours, another-record, extra-missing, extra-changed, built-elsewhere, several (with the files
# that pack-<COUNTDOWN_OTHER_ARCH> published beside them), or, with SHA256SUMS and <keyring> for the
# release's keyring, signed, wrong-key, sums-changed, armoured-key, revoked-key, expired-key,
# committed-key (the keyring committed in the clone, none given), made (what make-release made, with
# its keyring) and sums-wrong (unsigned); with --current: current, current-stale, current-armel,
# current-hostile-library, current-security-arch, current-no-security and current-expired (apt
# reading lists without the security suite, or past its Valid-Until), and current-packed (a row
# whose libraries are fetched, as packed);
# identical from a later commit, whose table names the architecture otherwise; with
# COUNTDOWN_KNOWN_BAD, the check as that patch of ci/known-bad/ changes it;
# by-hand, for the checkout and the comparison of BUILDING's check by hand.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"

case_name=$1
shift
folder="$work/published"
record="$folder/$name.buildinfo"
mkdir "$folder"
repacked="$ci_work/release-$arch-repack/countdown/out/$preset"
cp "$repacked/$name".{tar.gz,tar.gz.sha256,buildinfo} "${packages[@]/#/$repacked/}" "$folder/"
"$python" -c 'import debian.deb822' 2>/dev/null || fail "changing the record needs python3-debian: apt-get install python3-debian"
# A name as an extended regular expression that matches it alone.
literal() { printf '%s\n' "$1" | sed 's/[][\.*^$+?(){}|]/\\&/g'; }
# The record rewritten by Debian's own reader: "reversed", its fields in the other order; or
# "names <file>", that file of the folder added to its checksums.
rewrite_record() {
    "$python" - "$record" "$@" <<'EOF_PY'
import hashlib, os, sys
from debian.deb822 import BuildInfo

path, how, *file = sys.argv[1:]
with open(path, encoding="utf-8") as f:
    record = BuildInfo(f.read())
if how == "reversed":
    rewritten = BuildInfo()
    for field in reversed(list(record.keys())):
        rewritten[field] = record[field]
    record = rewritten
else:
    with open(os.path.join(os.path.dirname(path), file[0]), "rb") as f:
        data = f.read()
    for field, key in [("Checksums-Md5", "md5"), ("Checksums-Sha1", "sha1"), ("Checksums-Sha256", "sha256")]:
        record[field].append({key: hashlib.new(key, data).hexdigest(), "size": str(len(data)), "name": file[0]})
with open(path, "w", encoding="utf-8") as f:
    f.write(str(record))
EOF_PY
}
# SHA256SUMS over every file of the folder, as a release has it, and SHA256SUMS.asc, signed by a
# throwaway key of the name given, made here; its public keyring is $work/<name>.pgp, in the binary
# form a release publishes. The key is "revoked" once it signed, or "expired": made in 2020 for a
# day, and signing within it.
signed_by() {
    local home="$work/gnupg-$1" when=() expires=never
    mkdir -m 700 "$home"
    (cd "$folder" && sha256sum -- *) >"$work/SHA256SUMS"
    mv "$work/SHA256SUMS" "$folder/"
    [[ ${2:-} != expired ]] || when=(--faked-system-time 20200101T000000) expires=1d
    GNUPGHOME=$home gpg --batch --quiet "${when[@]}" --passphrase '' --quick-gen-key "countdown $1 <$1@countdown.invalid>" ed25519 sign "$expires" 2>/dev/null
    GNUPGHOME=$home gpg --batch --quiet "${when[@]}" --armor --detach-sign --output "$folder/SHA256SUMS.asc" "$folder/SHA256SUMS" 2>/dev/null
    if [[ ${2:-} == revoked ]]; then
        sed 's/^:-----/-----/' "$home"/openpgp-revocs.d/*.rev | GNUPGHOME=$home gpg --batch --quiet --import 2>/dev/null
    fi
    GNUPGHOME=$home gpg --batch --quiet --export --export-options export-minimal >"$work/$1.pgp"
    GNUPGHOME=$home gpgconf --kill all
}
keyring="$work/release.pgp"
# The record's suite, and the package with its C library, named with this machine's architecture
# unless the record gives one.
suite=$(sed -n 's/^X-Countdown-Suite: //p' "$record")
libc=$(sed -n 's/^ C library: //p' "$record")
qualified() { if [[ $1 == *:* ]]; then echo "$1"; else echo "$1:$(dpkg --print-architecture)"; fi; }
# The package rebuilt with its Static-Built-Using set to the one given ("fresh": as packed, or for
# a package packed before the field, the source packages of the libraries this machine links),
# and where given as another architecture's package, by that name.
static_built_using() {
    local unpacked="$work/unpacked" fields=$1 to=$package
    if [[ $fields == fresh ]]; then
        fields=$(dpkg-deb --field "$folder/$package" Static-Built-Using)
        if [[ -z $fields ]]; then
            # shellcheck disable=SC2016 # dpkg's format
            fields=$(sed -n 's/^ \(C library\|C++ library\|compiler runtime\): //p' "$record" | while read -r one; do
                dpkg-query --show --showformat='${source:Package} (= ${source:Version})\n' "$(qualified "$one")"
            done | sort -u | paste -sd, - | sed 's/,/, /g')
        fi
    fi
    dpkg-deb --raw-extract "$folder/$package" "$unpacked"
    sed -i '/^Static-Built-Using:/d' "$unpacked/DEBIAN/control"
    if [[ -n ${2:-} ]]; then
        sed -i "s/^Architecture: .*/Architecture: $2/" "$unpacked/DEBIAN/control"
        to=${package%_*}_$2.deb
    fi
    echo "Static-Built-Using: $fields" >>"$unpacked/DEBIAN/control"
    chmod u+w "$folder/$package"
    dpkg-deb --build --root-owner-group "$unpacked" "$folder/$to" >/dev/null
    rm -r "$unpacked"
}
# apt's lists of this machine, as a folder of links to them that apt reads through APT_CONFIG, but
# for those whose name matches $1, and with the Release files given after it in place of the
# machine's.
lists() {
    local file
    mkdir -p "$work/lists/partial"
    for file in /var/lib/apt/lists/*_*; do
        # shellcheck disable=SC2053 # a pattern
        [[ ${file##*/} != $1 ]] || continue
        ln -s "$file" "$work/lists/"
    done
    for file in "${@:2}"; do
        rm -f "$work/lists/${file##*/}"
        cp "$file" "$work/lists/"
    done
    printf 'Dir::State::Lists "%s/";\n' "$work/lists" >"$work/apt.conf"
    export APT_CONFIG="$work/apt.conf"
}
# A file the rebuild never makes, its name with what globs, patterns and CMake's lists take
# specially.
extra='notes[1];\x.txt'
n=$(literal "$name")
case $case_name in
identical)
    status=0 says=("^No signature was checked: give --keyring <file>, "
        "^Identical: ${n}[.]tar[.]gz, $(literal "$package"), ${n}[.]tar[.]gz[.]sha256 and ${n}[.]buildinfo, rebuilt from [0-9a-f]+, are the published bytes[.]$")
    ;;
archive-changed)
    flip_byte "$folder/$name.tar.gz"
    status=1 says=("^The ${n}[.]tar[.]gz differs: sha256 ")
    ;;
sha256-changed)
    # The archive as released, its checksum file not: the .sha256 is the one found different.
    chmod u+w "$folder/$name.tar.gz.sha256"
    sed -i '1s/^0/1/;t;1s/^./0/' "$folder/$name.tar.gz.sha256"
    status=1 says=("^The ${n}[.]tar[.]gz[.]sha256 differs: it says [0-9a-f]{64}, but ${n}[.]tar[.]gz, as ${n}[.]buildinfo names it, has sha256 [0-9a-f]{64}[.] ")
    ;;
package-changed)
    flip_byte "$folder/$package"
    status=1 says=("^The $(literal "$package") differs: sha256 ")
    ;;
missing-package)
    # The compiler's package named otherwise: one this machine has not, so the check stops.
    sed -i 's/^\( compiler: \| \)g++-\([0-9]*\)\b/\1g++-9\2/' "$record"
    status=2 says=("^  g[+][+]-9[0-9]* [(]compiler[)]: [^ ]+ wanted, not installed$"
        "^  apt-get install (.* )?g[+][+]-9[0-9]*=[^ ]+( |$)" "^Install them as root, then run this again:$")
    ;;
hostile-version | current-hostile-library)
    # A record from anyone, whose version or C library's architecture is a shell command: refused,
    # not printed in the apt-get or dpkg line that root is told to run.
    # shellcheck disable=SC2016 # a command, as a record may carry it
    bad='12;`id`|sh'
    if [[ $case_name == hostile-version ]]; then
        compiler=$(sed -n 's/^ compiler: //p' "$record")
        sed -i "s/^ $compiler (= [^)]*)/ $compiler (= $bad)/" "$record"
        what="'$(literal "$compiler (= $bad)")' in X-Countdown-Packages is no package with its version"
    else
        sed -i "s/^ C library: .*/&:armel;$bad/" "$record"
        what="its C library is '$(literal "$libc:armel;$bad")', of no architecture"
    fi
    grep -Fq "$bad" "$record" || fail "no line of the record to change"
    status=2 says=("^$(literal "$record") is not a countdown build record: ${what}[.]$")
    ;;
no-record)
    rm "$record"
    status=2 says=("^$(literal "$folder") holds no .buildinfo: ")
    ;;
not-ours)
    sed -i 's/^Source: .*/Source: other/' "$record"
    status=2 says=("^$(literal "$record") is not a countdown build record: its Source is other and its Binary countdown[.]$")
    ;;
another-record)
    # The compiler's package at a version this machine has not, which the check names and goes on
    # past; then another field order, a comment and a field of two lines with each character
    # globs, patterns and CMake's lists make special, every line ended by CR LF, and a file the
    # rebuild never makes: Debian's reader takes all of it, and so must the check.
    compiler=$(sed -n 's/^ compiler: //p' "$record")
    sed -i "s/^ $compiler (= [^)]*)/ $compiler (= 0.1-ci)/" "$record"
    grep -q "^ $compiler (= 0.1-ci)" "$record" || fail "no compiler package to change in the record"
    re=$(literal "$compiler")
    seq 1000 >"$folder/$extra"
    rewrite_record names "$extra"
    rewrite_record reversed
    [[ $(head -n 1 "$record") == X-Countdown-Tools:* ]] || fail "the record's fields are not reversed"
    { printf '# a comment: [ ] ; \\\n' && cat "$record" && printf 'X-Note: [a; b] \\\n c;\\[d\n'; } >"$work/odd"
    sed 's/$/\r/' "$work/odd" >"$record"
    "$python" -c 'import sys; from debian.deb822 import BuildInfo
r = BuildInfo(open(sys.argv[1], encoding="utf-8").read())
assert r["Source"] == "countdown" and r["X-Note"].split() == ["[a;", "b]", "\\", "c;\\[d"], r' "$record" ||
        fail "Debian's reader does not read the changed record"
    status=1 says=("^  compiler: $re 0.1-ci wanted, $re [^ ]+ here$" "^  apt-get install (.* )?$re=0.1-ci( |$)"
        "^The rebuild made no $(literal "$extra")[.]$" "^The build record ${n}[.]buildinfo differs:$"
        "^  published:  $re [(]= 0[.]1-ci[)]"
        '^  published: # a comment: \[ \] ; \\$' '^  published: X-Note: \[a; b\] \\$' '^  published:  c;\\\[d$')
    ;;
extra-missing | extra-changed)
    seq 1000 >"$folder/$extra"
    rewrite_record names "$extra"
    re=$(literal "$extra")
    case $case_name in
    extra-missing)
        rm "$folder/$extra"
        status=2 says=("^$(literal "$folder") lacks $re, which ${n}[.]buildinfo names: ")
        ;;
    extra-changed)
        flip_byte "$folder/$extra"
        status=1 says=("^The $re differs: sha256 [0-9a-f]+, 3893 bytes, but ${n}[.]buildinfo says [0-9a-f]+, 3893 bytes[.] ")
        ;;
    esac
    ;;
built-elsewhere)
    # Packed, as the record says, on a machine of another architecture: the one line that differs
    # describes that machine, and the bytes are the same.
    built_on=$(dpkg --print-architecture)
    sed -i 's/^Build-Architecture: .*/Build-Architecture: s390x/' "$record"
    status=0 says=("^  built on s390x, and this machine is $built_on$"
        "^The build record ${n}[.]buildinfo differs only in what describes the machine that packed it:$"
        "^  published: Build-Architecture: s390x$" "^  rebuilt:   Build-Architecture: $built_on$"
        "^Identical: ${n}[.]tar[.]gz, $(literal "$package") and ${n}[.]tar[.]gz[.]sha256, rebuilt from [0-9a-f]+, are the published bytes[.]$")
    ;;
several)
    # A whole release's folder: another processor's files beside these, its archive not the one
    # released, which is found without a rebuild; these are rebuilt, identical.
    other=$(archive_name "$COUNTDOWN_OTHER_ARCH")
    cp "$(published_dir "$COUNTDOWN_OTHER_ARCH")"/* "$folder/"
    flip_byte "$folder/$other.tar.gz"
    o=$(literal "$other")
    status=1 says=("^== ${n}[.]buildinfo$" "^== ${o}[.]buildinfo$" "^The ${o}[.]tar[.]gz differs: sha256 "
        "^Identical: ${n}[.]tar[.]gz, $(literal "$package"), ${n}[.]tar[.]gz[.]sha256 and ${n}[.]buildinfo, rebuilt from [0-9a-f]+, are the published bytes[.]$"
        "^Different: the files of at least one of the 2 build records are not the published bytes[.]$")
    ;;
signed)
    signed_by release
    status=0 says=("^SHA256SUMS is signed by a key of $(literal "$keyring"): Good signature from \"countdown release "
        "^Each file of $(literal "$folder") that SHA256SUMS names has the checksum it gives[.]$"
        "^Identical: ${n}[.]tar[.]gz, .* rebuilt from [0-9a-f]+, are the published bytes[.]$")
    ;;
wrong-key | sums-changed | committed-key)
    # Signed by another key than the release's; or SHA256SUMS changed once it was signed, found
    # with the keyring given, or without one with the keyring that the clone commits.
    case $case_name in
    wrong-key)
        signed_by release
        rm "$folder"/SHA256SUMS*
        signed_by other
        ;;
    *)
        signed_by release
        sed -i '1s/^0/1/;t;1s/^./0/' "$folder/SHA256SUMS"
        ;;
    esac
    by=$keyring
    [[ $case_name != committed-key ]] || by="$work/clone/release/countdown-archive-keyring.pgp"
    status=1 says=("^SHA256SUMS[.]asc is no good signature of SHA256SUMS by a key of $(literal "$by"): ")
    ;;
made)
    # One processor's files of a release as the release command made it, signed, its packages
    # naming the maintainer it was given: rebuilt with that maintainer, identical.
    made=$(made_release)
    rm "$folder"/*
    cp "$made/countdown-${COUNTDOWN_DEBIAN_VERSION%-*}"/{"$name".tar.gz,"$name".tar.gz.sha256,"$name".buildinfo,"$package",SHA256SUMS,SHA256SUMS.asc} "$folder/"
    cp "$made/countdown-archive-keyring.pgp" "$keyring"
    maintainer=$(dpkg-deb --field "$folder/$package" Maintainer)
    [[ $maintainer != "$(dpkg-deb --field "$repacked/$package" Maintainer)" ]] ||
        fail "the release command's packages name the maintainer a packing names by default"
    status=0 says=("^SHA256SUMS is signed by a key of $(literal "$keyring"): Good signature from "
        "^Identical: ${n}[.]tar[.]gz, $(literal "$package"), ${n}[.]tar[.]gz[.]sha256 and ${n}[.]buildinfo, rebuilt from [0-9a-f]+, are the published bytes[.]$")
    ;;
armoured-key)
    # The release's key, armoured, which gpgv cannot read: no verdict on a good signature.
    signed_by release
    GNUPGHOME=$work/gnupg-release gpg --batch --quiet --armor --export >"$keyring"
    status=2 says=("^gpgv cannot read $(literal "$keyring") as a keyring: ")
    ;;
revoked-key | expired-key)
    # Signed by the release's key, which gpgv passes as good once it is revoked or has expired.
    signed_by release "${case_name%-key}"
    if [[ $case_name == revoked-key ]]; then
        status=1 says=("^SHA256SUMS[.]asc is signed by a key of $(literal "$keyring") that its owner has revoked: ")
    else
        status=2 says=("^SHA256SUMS[.]asc is signed by a key of $(literal "$keyring") that has expired: ")
    fi
    ;;
sums-wrong)
    # No signature to check, but a SHA256SUMS whose checksum of the archive is not its.
    (cd "$folder" && sha256sum -- *) | sed '/  '"$n"'[.]tar[.]gz$/s/^0/1/;t;/  '"$n"'[.]tar[.]gz$/s/^./0/' >"$work/SHA256SUMS"
    mv "$work/SHA256SUMS" "$folder/"
    status=1 says=("^No signature was checked: " "^  ${n}[.]tar[.]gz: FAILED$" "^SHA256SUMS does not match the files of $(literal "$folder"): ")
    ;;
current)
    static_built_using fresh
    status=0 says=("^$(literal "$package") contains glibc [^ ]+, the newest Debian has for $(dpkg --print-architecture): current[.]$"
        "^$(literal "$package") contains gcc-12 [^ ]+, the newest Debian has for $(dpkg --print-architecture): current[.]$"
        "^Current: every source package that the release's binaries contain is the newest Debian has[.]$")
    ;;
current-stale)
    # Built with bookworm's C library beside the security suite's newer one, and with a CMake that
    # Debian has since replaced.
    cxx=$(qualified "$(sed -n 's/^ C++ library: //p' "$record")")
    # shellcheck disable=SC2016 # dpkg's format
    static_built_using "gcc-12 (= $(dpkg-query --show --showformat='${source:Version}' "$cxx")), glibc (= 2.36-9+deb12u14)"
    sed -i 's/^ cmake (= [^)]*)/ cmake (= 0.1-ci)/' "$record"
    status=1 says=("^$(literal "$package") contains glibc 2[.]36-9[+]deb12u14, and Debian's $suite has [^ ]+ for $(dpkg --print-architecture): behind[.]$"
        "^${n}[.]buildinfo: cmake 0[.]1-ci built it, and Debian's $suite has [^ ]+: that needs no release, but a rebuild of this one needs 0[.]1-ci from Debian's snapshot archive[.]$"
        "^$(literal "$package") contains gcc-12 [^ ]+, the newest Debian has for $(dpkg --print-architecture): current[.]$"
        "^A patch release is due, built with:$" "^  glibc [^ ]+$")
    ;;
current-armel)
    # The 32-bit binary in its two packages, armhf's and armel's, linked with Debian's newest armel
    # C library, which the security suite does not carry.
    glibc=$(apt-cache madison libc6-dev:armel | awk -F ' [|] ' '$2 != "" { print $2 }' | sort -V | tail -n 1)
    [[ -n $glibc ]] || fail "this machine's lists have no libc6-dev:armel: dpkg --add-architecture armel && apt-get update"
    static_built_using "glibc (= $glibc)" armhf
    static_built_using "glibc (= $glibc)" armel
    rm "$folder/$package"
    sed -i "s/^Architecture: .*/Architecture: armhf armel/; s/ $(literal "$package")\$/ ${package%_*}_armel.deb/" "$record"
    sed -i "s/^ C library: .*/ C library: libc6-dev:armel/; s/^ $(literal "$libc") (= [^)]*)/ libc6-dev:armel (= $glibc)/" "$record"
    rewrite_record names "${package%_*}_armhf.deb"
    says=()
    for one in armhf armel; do
        says+=("^$(literal "${package%_*}")_${one}[.]deb contains glibc $(literal "$glibc"), the newest Debian has for armel: its security suite does not carry armel, whose libraries are updated only at point releases, so no release is due for it[.]$")
    done
    status=0
    ;;
current-packed)
    # A real packing whose libraries were fetched, not installed: armel's, which the security
    # suite does not carry, so that each of its packages is as current as Debian's armel.
    newest=$(apt-cache madison "libc6-dev:$COUNTDOWN_ARCH_LIBRARIES" | awk -F ' [|] ' '$2 != "" { print $2 }' | sort -V | tail -n 1)
    [[ -n $newest ]] || fail "this machine's lists have no libc6-dev:$COUNTDOWN_ARCH_LIBRARIES: dpkg --add-architecture $COUNTDOWN_ARCH_LIBRARIES && apt-get update"
    point="the newest Debian has for $COUNTDOWN_ARCH_LIBRARIES: its security suite does not carry $COUNTDOWN_ARCH_LIBRARIES, whose libraries are updated only at point releases, so no release is due for it[.]"
    says=("^Current: every source package that the release's binaries contain is the newest Debian has[.]$")
    for one in "${packages[@]}"; do
        says+=("^$(literal "$one") contains glibc $(literal "$newest"), $point$" "^$(literal "$one") contains gcc-12 [^ ]+, $point$")
    done
    status=0
    ;;
current-security-arch)
    # Built with bookworm's C library, on a machine whose security suite is listed for another
    # architecture only: no verdict, not the point releases' "no release is due".
    cxx=$(qualified "$(sed -n 's/^ C++ library: //p' "$record")")
    # shellcheck disable=SC2016 # dpkg's format
    static_built_using "gcc-12 (= $(dpkg-query --show --showformat='${source:Version}' "$cxx")), glibc (= 2.36-9+deb12u14)"
    lists "*-security_*_binary-$(dpkg --print-architecture)_*"
    status=2 says=("^This machine's apt lists of $suite-security have no $(dpkg --print-architecture) packages, which Debian's security suite carries, ")
    ;;
current-no-security)
    static_built_using fresh
    lists "*-security_*"
    status=2 says=("^This machine's apt lists have no $suite-security, so whether Debian has fixed what the release contains cannot be told: ")
    ;;
current-expired)
    # The security suite's Release, past its Valid-Until; apt reads its lists all the same.
    static_built_using fresh
    release=$(ls /var/lib/apt/lists/*_"$suite"-security_InRelease)
    sed 's/^Valid-Until: .*/Valid-Until: Sat, 01 Jan 2000 00:00:00 UTC/' "$release" >"$work/${release##*/}"
    lists "" "$work/${release##*/}"
    status=2 says=("^This machine's apt lists are out of date [(]$suite-security, valid until Sat, 01 Jan 2000 00:00:00 UTC[)]")
    ;;
by-hand)
    status=0 says=("^identical$")
    ;;
*) fail "no case $case_name" ;;
esac
chmod -R a-w "$folder"

# An ordinary user where root runs this, with a clone, a home and a temporary folder of its own.
clone="$work/clone" tmp="$work/tmp"
clone_tree "$clone"
if [[ $case_name == identical ]]; then
    # Run, as a user would, from a later commit, whose table names the architecture otherwise:
    # the release is still checked by its own commit's table.
    git -C "$clone" apply "$COUNTDOWN_SOURCE_DIR/ci/known-bad/later-table.patch"
    git -C "$clone" -c user.name=ci -c user.email=ci@countdown.invalid commit -qam "Rename amd64"
elif [[ -n ${COUNTDOWN_KNOWN_BAD:-} ]]; then
    # A guard's: the check with a fault of ci/known-bad/.
    git -C "$clone" apply "$COUNTDOWN_SOURCE_DIR/ci/known-bad/$COUNTDOWN_KNOWN_BAD"
elif [[ $case_name == made ]]; then
    # The release's commit, which the release command made in a clone of its own.
    git -C "$clone" fetch -q "$ci_work/make-release/countdown" HEAD
elif [[ $case_name == committed-key ]]; then
    cp "$keyring" "$clone/release/countdown-archive-keyring.pgp"
    git -C "$clone" add release/countdown-archive-keyring.pgp
    git -C "$clone" -c user.name=ci -c user.email=ci@countdown.invalid commit -qm "Add the release key"
fi
mkdir "$work/home" "$tmp"
as=()
if ((EUID == 0)); then
    chmod 755 "$work"
    chown -R 65534:65534 "$clone" "$work/home" "$tmp"
    as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    "${as[@]}" test -r "$folder/$name.tar.gz" -a -w "$clone" || fail "user 65534 cannot reach $work"
fi
user() { (cd "$clone" && HOME="$work/home" TMPDIR="$tmp" "${as[@]}" "$@"); }
state() { user git rev-parse HEAD && user git status --porcelain --ignored; }
before=$(state)
set +e
if [[ $case_name == by-hand ]]; then
    # The checkout and the comparison; between them, what the package workflow made of the same
    # commit in pack-<arch>, which runs that documented command.
    user bash -c "${1//<folder>/$(printf %q "$folder")}" &&
        user mkdir out && cp -r "$(packed_clone "$arch")/out/$preset" "$clone/out/" &&
        chown -R --reference="$clone" "$clone/out" &&
        user bash -c "${2//<folder>/$(printf %q "$folder")}"
else
    command=${1//<keyring>/$(printf %q "$keyring")}
    user bash -c "${command//<folder>/$(printf %q "$folder")}"
fi >"$work/said" 2>&1
exited=$?
set -e
cat "$work/said"
((exited == status)) || fail "the release check exited with $exited, not $status"
for line in "${says[@]}"; do
    grep -Eq -- "$line" "$work/said" || fail "the release check did not say: $line"
done

# What it keeps for diffoscope, where it says, and nothing else of it, anywhere.
kept=$(sed -n 's/^The rebuilt files are kept in \(.*\)\.$/\1/p' "$work/said")
# (An archive that is not the one its checksum names is found different without a rebuild.)
if [[ -n $kept || $case_name == another-record ]]; then
    [[ $kept == "$tmp"/* && -f $kept/$name.tar.gz ]] || fail "the rebuilt archive is not kept for diffoscope"
    # As mktemp -d makes it: afresh, the user's alone.
    [[ $(stat -c %a:%U "$kept") == "700:$(user id -un)" ]] ||
        fail "the rebuilt files are kept in a folder not made as mktemp -d makes one: $(stat -c %A:%U "$kept")"
    grep -Fxq "  diffoscope $folder/$name.tar.gz $kept/$name.tar.gz" "$work/said" ||
        grep -Fxq "  diffoscope $folder/$name.buildinfo $kept/$name.buildinfo" "$work/said" ||
        fail "no diffoscope command on the kept files"
    rm -r "$kept"
fi
left=$(ls -A "$tmp")
[[ -z $left ]] || fail "the release check left in its temporary folder: $left"
[[ $case_name != by-hand ]] || exit 0
after=$(state)
[[ $before == "$after" ]] || fail "the release check changed the clone it ran from: $after"
echo "exit $exited; the clone as it was, nothing left in $tmp"
