#!/bin/sh
# Checks a published release, from the root of a clone of this repository:
#   sh release/check.sh [--keyring <file>] [--current] <folder>
# <folder> is a release's countdown-<version>/ folder, or one processor's files of it: the files
# each .buildinfo names (the archive and the Debian packages), the archive's .sha256 and the
# .buildinfo, with SHA256SUMS and SHA256SUMS.asc where they are. The signature is verified with the
# keyring given, or else the one committed as release/countdown-archive-keyring.pgp, and the files
# against SHA256SUMS. Then, for each record, this machine's packages and tools are compared with
# the record's, the record's commit is built with its architecture's package workflow in a
# temporary clone, and each file is compared with the rebuilt one. --current instead compares the
# source packages that the packages' binaries contain (their Static-Built-Using) with the newest
# ones in this machine's Debian lists. Exit status: 0 identical (or current), 1 different (or
# behind Debian), 2 no verdict (the folder or this machine cannot be checked).
set -uf
nl='
'
tab=$(printf '\t')
say() { printf '%s\n' "$@"; }
no_verdict() {
    say "$@" >&2
    exit 2
}
differs() {
    say "$@"
    exit 1
}
# Whether $1 is one line that the extended regular expression $2 matches whole.
is() {
    case $1 in *"$nl"*) return 1 ;; esac
    printf '%s\n' "$1" | grep -Eqx -- "$2"
}
# The lines of standard input as "a, b and c".
listed() { awk '{ n[NR] = $0 } END { for (i = 1; i <= NR; i++) printf "%s%s", n[i], i == NR ? "\n" : i == NR - 1 ? " and " : ", " }'; }

usage="sh release/check.sh [--keyring <file>] [--current] <folder>, where <folder> is a release's countdown-<version>/ folder, or holds one processor's files of it: the files its .buildinfo names, the archive's .sha256 and the .buildinfo"
current='' keyring=''
while [ $# -gt 0 ]; do
    case $1 in
    --current) current=1 ;;
    --keyring)
        if [ $# -lt 2 ] || [ -z "$2" ]; then no_verdict "--keyring needs a file: $usage."; fi
        keyring=$2
        shift
        ;;
    --keyring=?*) keyring=${1#--keyring=} ;;
    --) shift && break ;;
    -*) no_verdict "There is no option $1: $usage." ;;
    *) break ;;
    esac
    shift
done
if [ $# -ne 1 ] || [ -z "$1" ]; then no_verdict "Give one folder: $usage."; fi
command -v cmake >/dev/null || [ -n "$current" ] || no_verdict "The release check needs CMake: install it (Debian: apt-get install cmake)."
[ -d "$1" ] || no_verdict "$1 is not a folder. Run: $usage."
folder=$(CDPATH='' cd -- "$1" && pwd) || no_verdict "$1 cannot be read. Run: $usage."
root=$(CDPATH='' cd -- "$(dirname -- "$0")/.." && pwd)
tmp=${TMPDIR:-/tmp}
work=$(mktemp -d "$tmp/countdown-check.XXXXXX") || no_verdict "mktemp cannot make a folder in $tmp: set TMPDIR to a writable one."
trap 'rm -rf "$work"' EXIT
trap 'exit 2' HUP INT TERM

set +f
set -- "$folder"/*.buildinfo
set -f
[ -f "$1" ] || no_verdict "$folder holds no .buildinfo: it needs the files its record names, the archive's .sha256 and the .buildinfo, as published."
: >"$work/records"
for record in "$@"; do say "$record" >>"$work/records"; done
records=$#

# One field of a record ($2, else $record), as Debian's own reader (python3-debian) reads its one
# deb822 paragraph: the value, its continuation lines each on a line of its own; status 1 if there
# is no such field. Lines end at a line feed, CR LF or CR; comments, blank lines before the
# paragraph and a signature's armour around it are passed over, and so is a line that is neither a
# field nor a continuation; a field given twice keeps its last value; names are read in any case.
# With "-", every line of the record instead, after the field it belongs to in lower case and a
# tab, "#" standing for no field.
field() {
    awk -v want="$1" '
        function strip(s) { sub(/^[ \t]+/, "", s); sub(/[ \t]+$/, "", s); return s }
        function read_line(line) {
            if (done || line ~ /^#/) return "#"
            if (line ~ /^-----BEGIN PGP SIGNED MESSAGE-----[ \t]*$/) { signed = armour = 1; return "#" }
            if (line ~ /^-----(BEGIN|END) PGP [^-]+-----[ \t]*$/) { done = 1; return "#" }
            if (line ~ /^[ \t]*$/) {
                if (armour) armour = 0
                else if (begun && !signed) done = 1
                return "#"
            }
            if (armour) return "#"
            begun = 1
            if (match(line, /^[^: \t]+[ \t]*:/)) {
                name = tolower(substr(line, 1, RLENGTH - 1))
                sub(/[ \t]+$/, "", name)
                value[name] = strip(substr(line, RLENGTH + 1))
                return name
            } else if (line ~ /^[ \t]/ && name != "") {
                value[name] = value[name] "\n" strip(line)
                return name
            }
            return "#"
        }
        function take(line) {
            of = read_line(line)
            if (want == "-") print of "\t" line
        }
        {
            sub(/\r$/, "")
            if ($0 == "") take("")
            n = split($0, part, "\r")
            for (i = 1; i <= n; i++) take(part[i])
        }
        END {
            if (want == "-") exit 0
            if (!(want in value)) exit 1
            print value[want]
        }' "${2:-$record}"
}
# A Debian version and an architecture, as deb-version(7) and dpkg-architecture(1) allow them: a
# record's, which may come from anyone, reach the apt-get and dpkg lines printed for root to run.
debian_version='[0-9][-+.~:A-Za-z0-9]*'
debian_arch='[a-z0-9][-a-z0-9]*'
# A record's packages as "<name>[:<architecture>] <version>", a line each.
packages_of() {
    depends=$(field x-countdown-packages | tr "$nl" ' ')
    case $depends in *[![:blank:]]*) say "$depends" | tr ',' "$nl" ;; esac >"$dir/entries"
    while IFS= read -r entry; do
        entry=$(say "$entry" | sed 's/^ *//; s/ *$//; s/  */ /g')
        is "$entry" "[a-z0-9][-+.a-z0-9]*(:[-a-z0-9]+)? \\(= $debian_version\\)" ||
            not_ours "'$entry' in X-Countdown-Packages is no package with its version"
        version=${entry#*(= }
        say "${entry%% *} ${version%)}"
    done <"$dir/entries"
}
not_ours() { no_verdict "$record is not a countdown build record: $1."; }
# Reads the record $record is: its fields, checked, and the files it names, the archive first, in
# $dir/sums ("<algorithm> <checksum> <size> <name>", sha256 first) and $dir/published (each name
# once, in the order named, then the archive's .sha256).
read_record() {
    record_name=${record##*/}
    [ -r "$record" ] || no_verdict "$record cannot be read: give a folder whose files you can read."
    size=$(($(wc -c <"$record")))
    [ "$size" -le 65536 ] || not_ours "it is $size bytes long"
    for name in source binary architecture version checksums-sha256 x-countdown-packages \
        x-countdown-commit x-countdown-tools; do
        field "$name" >/dev/null || not_ours "it has no $name field"
    done
    source=$(field source) binary=$(field binary)
    if [ "$source" != countdown ] || [ "$binary" != countdown ]; then
        not_ours "its Source is $source and its Binary $binary"
    fi
    : >"$dir/sums"
    : >"$dir/files"
    for algorithm in sha256 sha1 md5; do
        field "checksums-$algorithm" >"$dir/field" || continue
        while IFS= read -r entry; do
            [ -n "$entry" ] || continue
            is "$entry" '[0-9a-fA-F]+[[:blank:]]+[0-9]+[[:blank:]]+[^/[:blank:]]+' ||
                not_ours "'$entry' in its Checksums-$algorithm is no file's checksum, size and name"
            # shellcheck disable=SC2086 # the three words of the entry
            set -- $entry
            case $3 in . | ..) not_ours "its Checksums-$algorithm names '$3'" ;; esac
            say "$algorithm $(say "$1" | tr A-F a-f) $2 $3" >>"$dir/sums"
            grep -Fxq -- "$3" "$dir/files" || say "$3" >>"$dir/files"
        done <"$dir/field"
    done
    count=$(grep -c '\.tar\.gz$' "$dir/files")
    [ "$count" -eq 1 ] || not_ours "its checksums name $count release archives (.tar.gz), not one"
    archive=$(grep '\.tar\.gz$' "$dir/files")
    { cat "$dir/files" && say "$archive.sha256"; } >"$dir/published"
    named=$(listed <"$dir/published")
    packages_of >"$dir/packages"
    needs=$({ cat "$dir/published" && say "its .buildinfo"; } | listed)
    while IFS= read -r file; do
        if [ ! -e "$folder/$file" ] || [ -d "$folder/$file" ]; then
            no_verdict "$folder lacks $file, which $record_name names: it needs $needs, as published."
        fi
        [ -r "$folder/$file" ] || no_verdict "$folder/$file cannot be read: give a folder whose files you can read."
    done <"$dir/published"
}

# 1. The signature, with the keyring given or else the one this clone commits, and the files
# against SHA256SUMS: a file that is not the one released is found at once, before any rebuild.
sums="$folder/SHA256SUMS"
if [ -z "$keyring" ] && [ -f "$root/release/countdown-archive-keyring.pgp" ]; then
    keyring="$root/release/countdown-archive-keyring.pgp"
fi
if [ -n "$keyring" ]; then
    # gpgv looks a keyring named without a slash up in ~/.gnupg.
    case $keyring in /*) ;; *) keyring="$(pwd)/$keyring" ;; esac
    if [ ! -f "$keyring" ] || [ ! -r "$keyring" ]; then
        no_verdict "The keyring $keyring cannot be read: give the release's countdown-archive-keyring.pgp with --keyring <file>."
    fi
    command -v gpgv >/dev/null || no_verdict "Checking the signature needs gpgv: install it (Debian: apt-get install gpgv)."
    for file in SHA256SUMS SHA256SUMS.asc; do
        [ -f "$folder/$file" ] ||
            no_verdict "$folder holds no $file, which the signature check needs: give the release's files with its SHA256SUMS and SHA256SUMS.asc, as published."
    done
    if ! LC_ALL=C gpgv --status-fd 3 --keyring "$keyring" "$folder/SHA256SUMS.asc" "$sums" >"$work/gpgv" 2>&1 3>"$work/status"; then
        sed 's/^/  /' "$work/gpgv"
        # A keyring gpgv cannot read (an armoured one, say) tells nothing of the signature.
        ! grep -q '^gpgv: keydb_search failed' "$work/gpgv" ||
            no_verdict "gpgv cannot read $keyring as a keyring: give the release's countdown-archive-keyring.pgp, in binary form (gpg --dearmor makes it of an armoured one)."
        differs "SHA256SUMS.asc is no good signature of SHA256SUMS by a key of $keyring: these are not the checksums that were released."
    fi
    # gpgv also passes a signature by a key that is revoked or has expired, as its status tells.
    if grep -q '^\[GNUPG:\] REVKEYSIG ' "$work/status"; then
        sed 's/^/  /' "$work/gpgv"
        differs "SHA256SUMS.asc is signed by a key of $keyring that its owner has revoked: a signature by it proves nothing."
    fi
    if grep -q '^\[GNUPG:\] EXP\(KEY\)\{0,1\}SIG ' "$work/status"; then
        sed 's/^/  /' "$work/gpgv"
        no_verdict "SHA256SUMS.asc is signed by a key of $keyring that has expired: give the release's keyring as its maintainer now publishes it, with the key's expiry extended."
    fi
    grep -q '^\[GNUPG:\] GOODSIG ' "$work/status" ||
        differs "SHA256SUMS.asc is no good signature of SHA256SUMS by a key of $keyring: these are not the checksums that were released."
    say "SHA256SUMS is signed by a key of $keyring: $(sed -n 's/^gpgv: //p' "$work/gpgv" | grep '^Good signature' | head -n 1)"
else
    say "No signature was checked: give --keyring <file>, the release's countdown-archive-keyring.pgp, to verify SHA256SUMS.asc (this clone commits no release/countdown-archive-keyring.pgp)."
fi
if [ -f "$sums" ]; then
    if ! (cd "$folder" && LC_ALL=C sha256sum --check --strict --ignore-missing --quiet SHA256SUMS) >"$work/sha256sum" 2>&1; then
        sed 's/^/  /' "$work/sha256sum"
        differs "SHA256SUMS does not match the files of $folder: they are not the files that were released."
    fi
    sed -n 's/^[0-9a-f]\{64\} [ *]//p' "$sums" >"$work/summed"
    say "Each file of $folder that SHA256SUMS names has the checksum it gives."
fi

# 2. Each record's files, rebuilt from its commit and compared, in a subshell of its own, whose
# status is that record's verdict.
check_record() (
    record=$1
    dir="$work/$2"
    mkdir "$dir" || no_verdict "mktemp's folder $work cannot be written to."
    read_record
    # A published file that SHA256SUMS leaves out is not covered by its signature.
    if [ -f "$sums" ]; then
        { cat "$dir/published" && say "$record_name"; } | while IFS= read -r file; do
            grep -Fxq -- "$file" "$work/summed" || say "$file"
        done >"$dir/unsummed"
        [ ! -s "$dir/unsummed" ] ||
            differs "SHA256SUMS does not name $(listed <"$dir/unsummed"), which $record_name names: it is not the checksum file that was released."
    fi
    # A file that is not the one its record names needs no rebuild to be found different; nor
    # does a .sha256 that does not name the archive its record names.
    while read -r algorithm sum recorded file; do
        has=$("${algorithm}sum" <"$folder/$file") size=$(($(wc -c <"$folder/$file")))
        if [ "${has%% *}" != "$sum" ] || [ "$size" != "$recorded" ]; then
            differs "The $file differs: $algorithm ${has%% *}, $size bytes, but $record_name says $sum, $recorded bytes. It is not the file that was released."
        fi
    done <"$dir/sums"
    has=$(sha256sum <"$folder/$archive")
    sum=$(sed -n '1s/^\([0-9a-f]*\).*/\1/p' "$folder/$archive.sha256")
    [ "${has%% *}" = "$sum" ] ||
        differs "The $archive.sha256 differs: it says $sum, but $archive, as $record_name names it, has sha256 ${has%% *}. It is not the checksum that was released."

    commit=$(field x-countdown-commit)
    is "$commit" '[0-9a-f]+' ||
        no_verdict "$record_name names no commit to rebuild ($commit): it was packed outside git, or from uncommitted changes."
    # The row of the architectures' table that packs it, in the table of the record's commit where
    # this clone has it, as a later table may name the architecture otherwise: archive name,
    # preset, triplet, packages, fetched packages; then this machine's architecture.
    architecture=$(field architecture)
    table=''
    if git -C "$root" show "$commit:cmake/architectures.cmake" >"$dir/architectures.cmake" 2>/dev/null; then
        table=$dir/architectures.cmake
    fi
    cmake -D "COUNTDOWN_ARCHITECTURE=$architecture" -D "COUNTDOWN_TABLE=$table" -P "$root/release/build-tools.cmake" >"$dir/row" ||
        no_verdict "cmake cannot read the architectures' table of $root."
    { read -r arch_name && read -r preset && read -r triplet && read -r arch_packages && read -r arch_fetched && read -r build_arch; } <"$dir/row"
    [ -n "$arch_name" ] || not_ours "countdown is released for no architecture $architecture"

    # Its tools as "<tool>|<package, or what the tool said>".
    : >"$dir/tools"
    field x-countdown-tools | awk 'NR > 1 || $0 != ""' >"$dir/field"
    while IFS= read -r entry; do
        is "$entry" '[^:|]+: [^|]+' || not_ours "'$entry' in X-Countdown-Tools names no tool"
        say "${entry%%: *}|${entry#*: }" >>"$dir/tools"
    done <"$dir/field"
    # The version the record gives a package; the package with the tools it provides, such as
    # "g++-12 (compiler)".
    wanted() { awk -v p="$1" '$1 == p { print $2; exit }' "$dir/packages"; }
    provides() { awk -F '|' -v p="$1" '$2 == p { s = s (s == "" ? " (" : ", ") $1 } END { print p s (s == "" ? "" : ")") }' "$dir/tools"; }

    # This machine's packages: what the rebuild lacks, or has at another version. The package
    # workflows also need Ninja and GoogleTest, and the unversioned compiler commands (for a cross
    # build, its row's packages in the architectures' table); and this check needs git. A package
    # of another architecture is named with it, as dpkg names it; one without, this machine's.
    # Those that the row fetches (cmake/cross.cmake), and does not install, the rebuild fetches at
    # the record's versions, from apt's lists.
    needed="git ninja-build g++ libgtest-dev"
    [ -z "$triplet" ] || needed="git ninja-build googletest $arch_packages"
    install='' missing='' other='' fetch='' fetching='' unlisted=''
    where="Exact versions come from Debian's security suite for current ones, and Debian's snapshot archive for older ones."
    for package in $arch_fetched; do
        version=$(wanted "$package")
        [ -n "$version" ] || continue
        fetch="${fetch:+$fetch;}${package%%:*}=$version"
        fetching="$fetching$nl$package $version"
        if ! apt-cache madison "$package" 2>/dev/null | awk -F ' [|] ' -v v="$version" '$2 == v { found = 1 } END { exit !found }'; then
            unlisted="$unlisted$nl  $package: $version wanted, not in apt's lists"
        fi
    done
    if [ -n "$unlisted" ]; then
        no_verdict "This machine's apt lists lack what the rebuild of $archive fetches (apt-get download):${unlisted}" \
            "Run, as root, dpkg --add-architecture ${arch_fetched##*:} && apt-get update, then run this again." \
            "An older version is only in Debian's snapshot archive: list it among apt's sources (man sources.list) first."
    fi
    [ -z "$fetch" ] || say "The rebuild fetches with apt-get download, and links without installing them: $(say "${fetching#"$nl"}" | listed)."
    if command -v dpkg-query >/dev/null; then
        # shellcheck disable=SC2016,SC2046,SC2086 # dpkg's format; package names, one word each
        dpkg-query --show --showformat='${binary:Package} ${db:Status-Status} ${Version}\n' \
            $(cut -d ' ' -f 1 "$dir/packages") $needed 2>/dev/null | awk '$2 == "installed" { print $1, $3 }' >"$dir/here"
        installed() { awk -v p="$1" -v a="$build_arch" '$1 == p || (index(p, ":") == 0 && $1 == p ":" a) { print $2; exit }' "$dir/here"; }
        while read -r package version; do
            case " $arch_fetched " in *" $package "*) continue ;; esac
            has=$(installed "$package")
            if [ -z "$has" ]; then
                missing="$missing$nl  $(provides "$package"): $version wanted, not installed"
            elif [ "$has" != "$version" ]; then
                other="$other$nl  $(provides "$package"): $version wanted, $has here"
            else
                continue
            fi
            install="$install $package=$version"
        done <"$dir/packages"
        for package in $needed; do
            if [ -z "$(installed "$package")" ]; then
                missing="$missing$nl  $package: not installed"
                install="$install $package"
            fi
        done
        install="apt-get install${install}"
    else
        say "This machine has no dpkg, so the record's Debian packages are not compared; its tools are, once the build is configured."
    fi
    if [ -n "$missing" ]; then
        no_verdict "This machine lacks what the rebuild of $archive needs:${missing}${other}" \
            "Install them as root, then run this again:" "  $install" "$where"
    fi

    # The Maintainer of its packages, which a release sets (release/make.sh) and so must the
    # rebuild; the package is the one its record names, checked above.
    maintainer=''
    deb=$(sed -n '/\.deb$/{p;q;}' "$dir/published")
    if [ -n "$deb" ] && command -v dpkg-deb >/dev/null; then
        maintainer=$(dpkg-deb --field "$folder/$deb" Maintainer 2>"$dir/why") ||
            no_verdict "dpkg-deb cannot read $deb: $(head -n 1 "$dir/why")"
        is "$maintainer" '[^<>;\\]*[^<>;\\ ] <[^<>;\\ ]+@[^<>;\\ ]+>' ||
            no_verdict "The Maintainer of $deb is '$maintainer', not 'Name <address>' as a packing writes it."
    fi
    # The record's commit, in a clone of this repository, configured as its preset says.
    command -v git >/dev/null || no_verdict "The release check needs git: install it (Debian: apt-get install git)."
    if ! top=$(git -C "$root" rev-parse --show-toplevel 2>"$dir/why") ||
        [ "$(cd -- "$top" && pwd -P)" != "$(cd -- "$root" && pwd -P)" ]; then
        no_verdict "The release check runs from a git clone of countdown, and git cannot read $root as one: $(head -n 1 "$dir/why")"
    fi
    git -C "$root" cat-file -e "$commit^{commit}" 2>/dev/null ||
        no_verdict "This clone has no commit $commit: fetch it (git fetch), then run this again."
    src="$dir/src"
    git clone --quiet --no-checkout "$root" "$src" 2>"$dir/why" || no_verdict "git cannot clone $root: $(cat "$dir/why")"
    # Whatever the rebuild and its tests leave in a temporary folder goes with the rest.
    mkdir "$dir/tmp"
    TMPDIR="$dir/tmp"
    export TMPDIR
    # Runs a step in the clone with its output in a log, shown in part where it fails.
    step() {
        what=$1
        shift
        (cd "$src" && "$@") >"$dir/log" 2>&1 || no_verdict "$(tail -n 30 "$dir/log")" "The rebuild failed: $what."
    }
    step "git cannot check out $commit" git -c advice.detachedHead=false checkout --quiet --detach "$commit"
    say "Rebuilding $named from $commit with the $preset workflow."
    set --
    [ -z "$maintainer" ] || set -- -D "COUNTDOWN_DEBIAN_MAINTAINER=$maintainer"
    [ -z "$fetch" ] || set -- "$@" -D "COUNTDOWN_CROSS_FETCH=$fetch"
    step "the configure with the $preset preset failed" cmake --preset "$preset" "$@"

    # The tools here, through this clone's lookup, beside the record's.
    find "$src" -name CPackConfig.cmake -type f >"$dir/found"
    count=$(($(wc -l <"$dir/found")))
    [ "$count" -eq 1 ] || no_verdict "The configure with the $preset preset wrote $count CPack configurations, not one."
    cmake -D "COUNTDOWN_CPACK_CONFIG=$(cat "$dir/found")" -P "$root/release/build-tools.cmake" >"$dir/here" ||
        no_verdict "The tools of the configured build cannot be looked up."
    differ=''
    if built_on=$(field build-architecture) && [ "$built_on" != "$build_arch" ]; then
        differ="$nl  built on $built_on, and this machine is $build_arch"
    fi
    while IFS='|' read -r tool package; do
        version=$(wanted "$package")
        wants="$package${version:+ $version}"
        has=$(tool="$tool" awk -F '|' '$1 == ENVIRON["tool"] { h = substr($0, length($1 "|" $2 "|") + 1); if ($2 != "") h = $2 " " h } END { print h }' "$dir/here")
        [ "$has" = "$wants" ] || differ="$differ$nl  $tool: $wants wanted, ${has:-nothing} here"
    done <"$dir/tools"
    if [ -n "$differ" ]; then
        say "This machine's tools differ from the record's:${differ}"
        [ -z "$other" ] || say "As root, this installs the record's versions:" "  $install" "$where"
        say "Going on; the rebuilt bytes may then differ."
    fi

    # The package workflow, then the rebuilt files beside the published ones.
    step "the $preset workflow failed" cmake --workflow --preset "$preset"
    find "$src" -name '*.buildinfo' -type f >"$dir/found"
    count=$(($(wc -l <"$dir/found")))
    [ "$count" -eq 1 ] || no_verdict "The $preset workflow wrote $count build records, not one."
    rebuilt=$(cat "$dir/found")
    out=$(dirname -- "$rebuilt")
    # Each file beside the rebuilt one, and the first that differs kept for diffoscope's closer look.
    found='' closer=''
    while IFS= read -r file; do
        if [ ! -e "$out/$file" ]; then
            found="$found${nl}The rebuild made no $file."
        elif ! cmp -s "$folder/$file" "$out/$file"; then
            a=$(sha256sum <"$folder/$file") b=$(sha256sum <"$out/$file")
            found="$found${nl}The $file differs: sha256 ${a%% *} published, ${b%% *} rebuilt."
            closer=${closer:-$file}
        fi
    done <"$dir/published"
    # The record's lines that the other lacks, in either order, since a deb822 record's fields may
    # come in any, each after its field. Those of the fields that describe the machine it was
    # packed on (its architecture and suite, the versions of its packages and tools, which the
    # comparison above reported) leave the verdict on the bytes as it is.
    machine=''
    if ! cmp -s "$record" "$rebuilt"; then
        field - "$record" | LC_ALL=C sort >"$dir/a"
        field - "$rebuilt" | LC_ALL=C sort >"$dir/b"
        if cmp -s "$dir/a" "$dir/b"; then
            machine="$nl  (the same lines, in another order)"
        else
            diff "$dir/a" "$dir/b" | sed -n 's/^\([<>]\) /\1/p' >"$dir/diff"
            lines=$(awk -F "$tab" '{ side = substr($1, 1, 1) == "<" ? "published: " : "rebuilt:   "; print "  " side substr($0, length($1) + 2) }' "$dir/diff")
            if awk -F "$tab" '{ sub(/^[<>]/, "", $1) } $1 !~ /^(build-architecture|x-countdown-suite|x-countdown-packages|x-countdown-tools)$/ { exit 1 }' "$dir/diff"; then
                machine="$nl$lines"
            else
                found="$found${nl}The build record $record_name differs:$nl$lines"
            fi
        fi
    fi

    if [ -z "$found" ]; then
        if [ -n "$machine" ]; then
            say "The build record $record_name differs only in what describes the machine that packed it:$machine"
            say "Identical: $(listed <"$dir/published"), rebuilt from $commit, are the published bytes."
        else
            say "Identical: $({ cat "$dir/published" && say "$record_name"; } | listed), rebuilt from $commit, are the published bytes."
        fi
        exit 0
    fi
    say "${found#"$nl"}"
    [ -z "$machine" ] || say "The build record $record_name differs too, in what describes the machine that packed it:$machine"
    # Kept for a closer look, outside the folder that is removed.
    kept=$(mktemp -d "$tmp/countdown-rebuilt.XXXXXX") || differs "mktemp cannot make a folder in $tmp to keep the rebuilt files in."
    while IFS= read -r file; do
        [ ! -e "$out/$file" ] || cp -- "$out/$file" "$kept/"
    done <"$dir/published"
    cp -- "$rebuilt" "$kept/$record_name"
    differs "The rebuilt files are kept in $kept." \
        "Debian's diffoscope (apt-get install diffoscope-minimal) shows the differences:" \
        "  diffoscope $folder/${closer:-$record_name} $kept/${closer:-$record_name}"
)

# --current: for each Debian package of each record, the source packages its binary contains
# (Static-Built-Using) beside the newest that this machine's Debian lists have for the record's
# suite (with its -updates and -security) and for the architecture whose libraries were linked.
# The record's packages, at those versions, beside the newest there too: a newer tool needs no
# release, but a rebuild of this one then takes the old version from Debian's snapshot archive.
current_check() {
    for tool in dpkg-deb dpkg apt-get; do
        command -v "$tool" >/dev/null || no_verdict "--current reads Debian's packages and apt's lists, and this machine has no $tool: run it on Debian."
    done
    helper=/usr/lib/apt/apt-helper
    [ -x "$helper" ] || no_verdict "--current reads apt's lists with $helper, which this machine lacks: install apt."
    # shellcheck disable=SC2016 # apt's format
    apt-get indextargets --format '$(ORIGIN)|$(CODENAME)|$(ARCHITECTURE)|$(METAKEY)|$(FILENAME)' 'Created-By: Packages' \
        >"$work/targets" 2>"$work/why" || no_verdict "apt-get cannot list this machine's lists: $(head -n 1 "$work/why")"
    now=$(date +%s)
    verdict=0 i=0
    : >"$work/due"
    # The worst of the verdicts: 1, behind, over 2, no verdict.
    verdict() { [ "$verdict" = 1 ] || verdict=$1; }
    while IFS= read -r record <&3; do
        i=$((i + 1))
        dir="$work/current-$i"
        mkdir "$dir"
        read_record
        suite=$(field x-countdown-suite) || suite=''
        if ! is "$suite" '[a-z][-a-z0-9]*' || [ "$suite" = unknown ]; then
            say "$record_name names no Debian suite (X-Countdown-Suite), so what its packages contain cannot be compared with Debian's." >&2
            verdict 2
            continue
        fi
        # The architecture whose libraries were linked: the C library's package's, where the record
        # names it with one, as for a cross build; else the packing machine's.
        libc=$(field x-countdown-tools | sed -n 's/^C library: //p')
        linked=$(awk -v p="${libc%%:*}" 'index($1, p ":") == 1 { print substr($1, length(p) + 2); exit }' "$dir/packages")
        case $libc in *:*) linked=${libc#*:} ;; esac
        build_arch=$(field build-architecture)
        is "$build_arch" "$debian_arch" || not_ours "its Build-Architecture is '$build_arch'"
        [ -n "$linked" ] || linked=$build_arch
        is "$linked" "$debian_arch" || not_ours "its C library is '$libc', of no architecture"
        # This machine's lists of Debian's suite, for each architecture: the security suite's first.
        awk -F '|' -v s="$suite" '$1 == "Debian" && ($2 == s "-security" || $2 == s "-updates" || $2 == s)' "$work/targets" |
            sort -t '|' -k 2,2r >"$dir/lists"
        if ! grep -q "^Debian|$suite-security|" "$dir/lists"; then
            say "This machine's apt lists have no $suite-security, so whether Debian has fixed what the release contains cannot be told: list Debian's security suite among apt's sources (man sources.list), run apt-get update, then run this again." >&2
            verdict 2
            continue
        fi
        # Each list's Release file: past its Valid-Until, the lists may hide an update.
        stale=''
        while IFS='|' read -r _ codename arch metakey file; do
            key=$(say "$metakey" | tr / _)
            base=${file%%"_$key"*}
            for release in "${base}_InRelease" "${base}_Release"; do
                [ -f "$release" ] || continue
                until=$(awk '/^Valid-Until:/ { sub(/^Valid-Until:[ \t]*/, ""); print; exit }' "$release")
                if [ -n "$until" ] && [ "$(date -d "$until" +%s 2>/dev/null || echo 0)" -lt "$now" ]; then
                    stale="$codename, valid until $until"
                fi
                break
            done
        done <"$dir/lists"
        if [ -n "$stale" ]; then
            say "This machine's apt lists are out of date ($stale), so whether Debian has fixed what the release contains cannot be told: run apt-get update, then run this again." >&2
            verdict 2
            continue
        fi
        if ! grep -q "^Debian|[^|]*|$linked|" "$dir/lists"; then
            say "This machine's apt lists have no $linked packages of $suite: run, as root, dpkg --add-architecture $linked && apt-get update, then run this again." >&2
            verdict 2
            continue
        fi
        # Whether Debian's security suite carries that architecture, as its Release names them:
        # where it does, lists without it would hide its updates; where not (armel), only point
        # releases update it.
        secured=yes carried=''
        grep -q "^Debian|$suite-security|$linked|" "$dir/lists" || secured=''
        while IFS='|' read -r _ codename _ metakey file; do
            [ "$codename" = "$suite-security" ] || continue
            key=$(say "$metakey" | tr / _)
            base=${file%%"_$key"*}
            for release in "${base}_InRelease" "${base}_Release"; do
                [ -f "$release" ] || continue
                ! awk -v a="$linked" '/^Architectures:/ { for (i = 2; i <= NF; i++) if ($i == a) found = 1; exit } END { exit !found }' "$release" || carried=yes
                break
            done
        done <"$dir/lists"
        if [ -z "$secured" ] && [ -n "$carried" ]; then
            say "This machine's apt lists of $suite-security have no $linked packages, which Debian's security suite carries, so whether Debian has fixed what the release contains cannot be told: list $linked for it among apt's sources (man sources.list), run apt-get update, then run this again." >&2
            verdict 2
            continue
        fi
        # Each package's Static-Built-Using, as "<package>|<source>|<version>".
        : >"$dir/contains"
        grep '\.deb$' "$dir/published" >"$dir/debs"
        while IFS= read -r deb; do
            fields=$(dpkg-deb --field "$folder/$deb" Static-Built-Using 2>"$work/why") ||
                no_verdict "dpkg-deb cannot read $deb: $(head -n 1 "$work/why")"
            case $fields in *[![:blank:]]*) ;; *)
                say "$deb names no Static-Built-Using, so the source packages its binary contains are not known: it was packed before packages named them." >&2
                verdict 2
                continue
                ;;
            esac
            fields=$(say "$fields" | tr "$nl" ' ')
            say "$fields" | tr ',' "$nl" | while IFS= read -r entry; do
                entry=$(say "$entry" | sed 's/^ *//; s/ *$//; s/  */ /g')
                is "$entry" "[a-z0-9][-+.a-z0-9]* \\(= $debian_version\\)" ||
                    no_verdict "'$entry' in the Static-Built-Using of $deb is no source package with its version."
                version=${entry#*(= }
                say "$deb|${entry%% *}|${version%)}"
            done >>"$dir/contains" || verdict 2
        done <"$dir/debs"
        [ -s "$dir/contains" ] || continue
        # The newest source version of each, and the newest of each package, in the lists of the
        # architectures asked about (Architecture: all beside them, for packages): "S <source>
        # <version>" and "B <package>[:<architecture>] <version>".
        cut -d '|' -f 2 "$dir/contains" | sort -u >"$dir/sources"
        : >"$dir/newest"
        awk -F '|' '{ print $3 }' "$dir/lists" | sort -u >"$dir/arches"
        while IFS= read -r arch; do
            awk -F '|' -v a="$arch" '$3 == a { print $5 }' "$dir/lists" | while IFS= read -r file; do
                "$helper" cat-file "$file" || no_verdict "apt-helper cannot read $file."
                echo
            done | awk -v arch="$arch" -v linked="$linked" -v native="$build_arch" \
                -v sources="$(tr "$nl" ' ' <"$dir/sources")" -v packages="$(cut -d ' ' -f 1 "$dir/packages" | tr "$nl" ' ')" '
                BEGIN {
                    n = split(sources, s, " "); for (i = 1; i <= n; i++) source[s[i]] = 1
                    n = split(packages, p, " ")
                    for (i = 1; i <= n; i++) {
                        name = p[i]; qualifier = native
                        if (index(name, ":")) { qualifier = substr(name, index(name, ":") + 1); name = substr(name, 1, index(name, ":") - 1) }
                        if (qualifier == arch) want[name] = p[i]
                    }
                }
                /^Package:/ { package = $2; from = $2; from_version = "" }
                /^Source:/ { from = $2; from_version = $3; gsub(/[()]/, "", from_version) }
                /^Version:/ { version = $2 }
                /^Architecture:/ { architecture = $2 }
                /^$/ {
                    if (package != "") {
                        if (arch == linked && architecture == arch && from in source) print "S", from, from_version != "" ? from_version : version
                        if (package in want && (architecture == arch || architecture == "all")) print "B", want[package], version
                    }
                    package = ""
                }' >>"$dir/newest"
        done <"$dir/arches"
        # The newest of a kind and name in newest, by dpkg's order, or nothing.
        newest() {
            top=''
            awk -v k="$1" -v n="$2" '$1 == k && $2 == n { print $3 }' "$dir/newest" | sort -u >"$dir/versions"
            while IFS= read -r version; do
                if [ -z "$top" ] || dpkg --compare-versions "$version" gt "$top"; then top=$version; fi
            done <"$dir/versions"
            say "$top"
        }
        while IFS='|' read -r deb source version; do
            top=$(newest S "$source")
            if [ -z "$top" ]; then
                say "$deb contains $source $version, which this machine's $suite lists for $linked do not have." >&2
                verdict 2
            elif dpkg --compare-versions "$version" lt "$top"; then
                say "$deb contains $source $version, and Debian's $suite has $top for $linked: behind."
                say "  $source $top" >>"$work/due"
                verdict 1
            elif dpkg --compare-versions "$version" gt "$top"; then
                say "$deb contains $source $version, newer than the $top of this machine's $suite lists for $linked: run apt-get update, then run this again." >&2
                verdict 2
            elif [ -z "$secured" ]; then
                say "$deb contains $source $version, the newest Debian has for $linked: its security suite does not carry $linked, whose libraries are updated only at point releases, so no release is due for it."
            else
                say "$deb contains $source $version, the newest Debian has for $linked: current."
            fi
        done <"$dir/contains"
        while read -r package version; do
            top=$(newest B "$package")
            if [ -n "$top" ] && dpkg --compare-versions "$version" lt "$top"; then
                say "$record_name: $package $version built it, and Debian's $suite has $top: that needs no release, but a rebuild of this one needs $version from Debian's snapshot archive."
            fi
        done <"$dir/packages"
    done 3<"$work/records"
    case $verdict in
    0) say "Current: every source package that the release's binaries contain is the newest Debian has." ;;
    1) say "A patch release is due, built with:" "$(sort -u "$work/due")" ;;
    esac
    exit "$verdict"
}
[ -z "$current" ] || current_check

i=0 verdict=0
while IFS= read -r record; do
    i=$((i + 1))
    [ "$records" -eq 1 ] || say "" "== ${record##*/}"
    check_record "$record" "$i" </dev/null
    status=$?
    if [ "$status" = 1 ] || { [ "$status" != 0 ] && [ "$verdict" = 0 ]; }; then verdict=$status; fi
done <"$work/records"
if [ "$records" -gt 1 ]; then
    case $verdict in
    0) say "" "Identical: the files of all $records build records are the published bytes." ;;
    1) say "" "Different: the files of at least one of the $records build records are not the published bytes." ;;
    *) say "" "No verdict on at least one of the $records build records." >&2 ;;
    esac
fi
exit "$verdict"
