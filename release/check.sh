#!/bin/sh
# Checks a published release by building it again, from the root of a clone of this repository:
#   sh release/check.sh <folder>
# <folder> holds what a release publishes: the files its .buildinfo names (the archive, and any
# others), the archive's .sha256 and the .buildinfo. This machine's packages and tools are
# compared with the record's, the record's commit is built with its architecture's package
# workflow in a temporary clone, and each file is compared with the rebuilt one. Exit status:
# 0 identical, 1 different, 2 no verdict (the folder or this machine cannot be checked).
set -uf
nl='
'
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
# A file's lines, each line feed, CR LF or CR ending one.
lines() { awk '{ sub(/\r$/, ""); gsub(/\r/, "\n"); print }' "$1"; }
# The lines of standard input as "a, b and c".
listed() { awk '{ n[NR] = $0 } END { for (i = 1; i <= NR; i++) printf "%s%s", n[i], i == NR ? "\n" : i == NR - 1 ? " and " : ", " }'; }

command -v cmake >/dev/null || no_verdict "The release check needs CMake: install it (Debian: apt-get install cmake)."
usage="sh release/check.sh <folder>, where <folder> holds what was published: the files its .buildinfo names, the archive's .sha256 and the .buildinfo"
if [ $# -ne 1 ] || [ -z "$1" ]; then no_verdict "Give one folder: $usage."; fi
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
[ $# -eq 1 ] || no_verdict "$folder holds $# .buildinfo files: give a folder with one release, its .sha256 and its .buildinfo."
record=$1
record_name=${record##*/}
[ -r "$record" ] || no_verdict "$record cannot be read: give a folder whose files you can read."
not_ours() { no_verdict "$record is not a countdown build record: $1."; }
size=$(($(wc -c <"$record")))
[ "$size" -le 65536 ] || not_ours "it is $size bytes long"

# One field of the record, as Debian's own reader (python3-debian) reads its one deb822
# paragraph: the value, its continuation lines each on a line of its own; status 1 if there is no
# such field. Lines end at a line feed, CR LF or CR; comments, blank lines before the paragraph
# and a signature's armour around it are passed over, and so is a line that is neither a field
# nor a continuation; a field given twice keeps its last value; names are read in any case.
field() {
    awk -v want="$1" '
        function strip(s) { sub(/^[ \t]+/, "", s); sub(/[ \t]+$/, "", s); return s }
        function read_line(line) {
            if (done || line ~ /^#/) return
            if (line ~ /^-----BEGIN PGP SIGNED MESSAGE-----[ \t]*$/) { signed = armour = 1; return }
            if (line ~ /^-----(BEGIN|END) PGP [^-]+-----[ \t]*$/) { done = 1; return }
            if (line ~ /^[ \t]*$/) {
                if (armour) armour = 0
                else if (begun && !signed) done = 1
                return
            }
            if (armour) return
            begun = 1
            if (match(line, /^[^: \t]+[ \t]*:/)) {
                name = tolower(substr(line, 1, RLENGTH - 1))
                sub(/[ \t]+$/, "", name)
                value[name] = strip(substr(line, RLENGTH + 1))
            } else if (line ~ /^[ \t]/ && name != "") {
                value[name] = value[name] "\n" strip(line)
            }
        }
        {
            sub(/\r$/, "")
            if ($0 == "") read_line("")
            n = split($0, part, "\r")
            for (i = 1; i <= n; i++) read_line(part[i])
        }
        END {
            if (!(want in value)) exit 1
            print value[want]
        }' "$record"
}
for name in format source binary architecture version checksums-sha256 x-countdown-packages \
    x-countdown-commit x-countdown-tools; do
    field "$name" >/dev/null || not_ours "it has no $name field"
done
format=$(field format) source=$(field source) binary=$(field binary)
if ! is "$format" '1\.[0-9]+' || [ "$source" != countdown ] || [ "$binary" != countdown ]; then
    not_ours "its Source is $source, its Binary $binary and its Format $format"
fi
# Each file it names as "<algorithm> <checksum> <size> <name>", sha256 first, in sums; the names
# once each in files, in the order named. One is the release archive.
: >"$work/sums"
: >"$work/files"
for algorithm in sha256 sha1 md5; do
    field "checksums-$algorithm" >"$work/field" || continue
    while IFS= read -r entry; do
        [ -n "$entry" ] || continue
        is "$entry" '[0-9a-fA-F]+[[:blank:]]+[0-9]+[[:blank:]]+[^/[:blank:]]+' ||
            not_ours "'$entry' in its Checksums-$algorithm is no file's checksum, size and name"
        # shellcheck disable=SC2086 # the three words of the entry
        set -- $entry
        case $3 in . | ..) not_ours "its Checksums-$algorithm names '$3'" ;; esac
        say "$algorithm $(say "$1" | tr A-F a-f) $2 $3" >>"$work/sums"
        grep -Fxq -- "$3" "$work/files" || say "$3" >>"$work/files"
    done <"$work/field"
done
count=$(grep -c '\.tar\.gz$' "$work/files")
[ "$count" -eq 1 ] || not_ours "its checksums name $count release archives (.tar.gz), not one"
archive=$(grep '\.tar\.gz$' "$work/files")
{ cat "$work/files" && say "$archive.sha256"; } >"$work/published"
named=$(listed <"$work/published")

commit=$(field x-countdown-commit)
is "$commit" '[0-9a-f]+' ||
    no_verdict "$record_name names no commit to rebuild ($commit): it was packed outside git, or from uncommitted changes."
# The row of the architectures' table that packs it, in the table of the record's commit where
# this clone has it, as a later table may name the architecture otherwise: archive name, preset,
# triplet, packages; then this machine's architecture.
architecture=$(field architecture)
table=''
if git -C "$root" show "$commit:cmake/architectures.cmake" >"$work/architectures.cmake" 2>/dev/null; then
    table=$work/architectures.cmake
fi
cmake -D "COUNTDOWN_ARCHITECTURE=$architecture" -D "COUNTDOWN_TABLE=$table" -P "$root/release/build-tools.cmake" >"$work/row" ||
    no_verdict "cmake cannot read the architectures' table of $root."
{ read -r arch_name && read -r preset && read -r triplet && read -r arch_packages && read -r build_arch; } <"$work/row"
[ -n "$arch_name" ] || not_ours "countdown is released for no architecture $architecture"

# Its packages as "<name>[:<architecture>] <version>"; its tools as "<tool>|<package, or what the tool said>".
: >"$work/packages"
depends=$(field x-countdown-packages | tr "$nl" ' ')
case $depends in *[![:blank:]]*) say "$depends" | tr ',' "$nl" ;; esac >"$work/field"
while IFS= read -r entry; do
    entry=$(say "$entry" | sed 's/^ *//; s/ *$//; s/  */ /g')
    is "$entry" '[a-z0-9][-+.a-z0-9]*(:[-a-z0-9]+)? \(= [^ ()]+\)' ||
        not_ours "'$entry' in X-Countdown-Packages is no package with its version"
    version=${entry#*(= }
    say "${entry%% *} ${version%)}" >>"$work/packages"
done <"$work/field"
: >"$work/tools"
field x-countdown-tools | awk 'NR > 1 || $0 != ""' >"$work/field"
while IFS= read -r entry; do
    is "$entry" '[^:|]+: [^|]+' || not_ours "'$entry' in X-Countdown-Tools names no tool"
    say "${entry%%: *}|${entry#*: }" >>"$work/tools"
done <"$work/field"
# The version the record gives a package; the package with the tools it provides, such as
# "g++-12 (compiler)".
wanted() { awk -v p="$1" '$1 == p { print $2; exit }' "$work/packages"; }
provides() { awk -F '|' -v p="$1" '$2 == p { s = s (s == "" ? " (" : ", ") $1 } END { print p s (s == "" ? "" : ")") }' "$work/tools"; }

needs=$({ cat "$work/published" && say "its .buildinfo"; } | listed)
while IFS= read -r file; do
    if [ ! -e "$folder/$file" ] || [ -d "$folder/$file" ]; then
        no_verdict "$folder lacks $file, which $record_name names: it needs $needs, as published."
    fi
    [ -r "$folder/$file" ] || no_verdict "$folder/$file cannot be read: give a folder whose files you can read."
done <"$work/published"
# A file that is not the one its record names needs no rebuild to be found different; nor does
# a .sha256 that does not name the archive its record names.
while read -r algorithm sum recorded file; do
    has=$("${algorithm}sum" <"$folder/$file") size=$(($(wc -c <"$folder/$file")))
    if [ "${has%% *}" != "$sum" ] || [ "$size" != "$recorded" ]; then
        differs "The $file differs: $algorithm ${has%% *}, $size bytes, but $record_name says $sum, $recorded bytes. It is not the file that was released."
    fi
done <"$work/sums"
has=$(sha256sum <"$folder/$archive")
sum=$(sed -n '1s/^\([0-9a-f]*\).*/\1/p' "$folder/$archive.sha256")
[ "${has%% *}" = "$sum" ] ||
    differs "The $archive.sha256 differs: it says $sum, but $archive, as $record_name names it, has sha256 ${has%% *}. It is not the checksum that was released."

# 1. This machine's packages: what the rebuild lacks, or has at another version. The package
# workflows also need Ninja and GoogleTest, and the unversioned compiler commands (for a cross
# build, its row's packages in the architectures' table); and this check needs git. A package of
# another architecture is named with it, as dpkg names it; one without, this machine's.
needed="git ninja-build g++ libgtest-dev"
[ -z "$triplet" ] || needed="git ninja-build googletest $arch_packages"
install='' missing='' other=''
where="Exact versions come from Debian's security suite for current ones, and Debian's snapshot archive for older ones."
if command -v dpkg-query >/dev/null; then
    # shellcheck disable=SC2016,SC2046,SC2086 # dpkg's format; package names, one word each
    dpkg-query --show --showformat='${binary:Package} ${db:Status-Status} ${Version}\n' \
        $(cut -d ' ' -f 1 "$work/packages") $needed 2>/dev/null | awk '$2 == "installed" { print $1, $3 }' >"$work/here"
    installed() { awk -v p="$1" -v a="$build_arch" '$1 == p || (index(p, ":") == 0 && $1 == p ":" a) { print $2; exit }' "$work/here"; }
    while read -r package version; do
        has=$(installed "$package")
        if [ -z "$has" ]; then
            missing="$missing$nl  $(provides "$package"): $version wanted, not installed"
        elif [ "$has" != "$version" ]; then
            other="$other$nl  $(provides "$package"): $version wanted, $has here"
        else
            continue
        fi
        install="$install $package=$version"
    done <"$work/packages"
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

# 2. The record's commit, in a clone of this repository, configured as its preset says.
command -v git >/dev/null || no_verdict "The release check needs git: install it (Debian: apt-get install git)."
if ! top=$(git -C "$root" rev-parse --show-toplevel 2>"$work/why") ||
    [ "$(cd -- "$top" && pwd -P)" != "$(cd -- "$root" && pwd -P)" ]; then
    no_verdict "The release check runs from a git clone of countdown, and git cannot read $root as one: $(head -n 1 "$work/why")"
fi
git -C "$root" cat-file -e "$commit^{commit}" 2>/dev/null ||
    no_verdict "This clone has no commit $commit: fetch it (git fetch), then run this again."
src="$work/src"
git clone --quiet --no-checkout "$root" "$src" 2>"$work/why" || no_verdict "git cannot clone $root: $(cat "$work/why")"
# Whatever the rebuild and its tests leave in a temporary folder goes with the rest.
mkdir "$work/tmp"
TMPDIR="$work/tmp"
export TMPDIR
# Runs a step in the clone with its output in a log, shown in part where it fails.
step() {
    what=$1
    shift
    (cd "$src" && "$@") >"$work/log" 2>&1 || no_verdict "$(tail -n 30 "$work/log")" "The rebuild failed: $what."
}
step "git cannot check out $commit" git -c advice.detachedHead=false checkout --quiet --detach "$commit"
say "Rebuilding $named from $commit with the $preset workflow."
step "the configure with the $preset preset failed" cmake --preset "$preset"

# The tools here, through this clone's lookup, beside the record's.
find "$src" -name CPackConfig.cmake -type f >"$work/found"
count=$(($(wc -l <"$work/found")))
[ "$count" -eq 1 ] || no_verdict "The configure with the $preset preset wrote $count CPack configurations, not one."
cmake -D "COUNTDOWN_CPACK_CONFIG=$(cat "$work/found")" -P "$root/release/build-tools.cmake" >"$work/here" ||
    no_verdict "The tools of the configured build cannot be looked up."
differ=''
if built_on=$(field build-architecture) && [ "$built_on" != "$build_arch" ]; then
    differ="$nl  built on $built_on, and this machine is $build_arch"
fi
while IFS='|' read -r tool package; do
    version=$(wanted "$package")
    wants="$package${version:+ $version}"
    has=$(tool="$tool" awk -F '|' '$1 == ENVIRON["tool"] { h = substr($0, length($1 "|" $2 "|") + 1); if ($2 != "") h = $2 " " h } END { print h }' "$work/here")
    [ "$has" = "$wants" ] || differ="$differ$nl  $tool: $wants wanted, ${has:-nothing} here"
done <"$work/tools"
if [ -n "$differ" ]; then
    say "This machine's tools differ from the record's:${differ}"
    [ -z "$other" ] || say "As root, this installs the record's versions:" "  $install" "$where"
    say "Going on; the rebuilt bytes may then differ."
fi

# 3. The package workflow, then the rebuilt files beside the published ones.
step "the $preset workflow failed" cmake --workflow --preset "$preset"
find "$src" -name '*.buildinfo' -type f >"$work/found"
count=$(($(wc -l <"$work/found")))
[ "$count" -eq 1 ] || no_verdict "The $preset workflow wrote $count build records, not one."
rebuilt=$(cat "$work/found")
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
done <"$work/published"
# The record's lines that the other lacks, in either order, since a deb822 record's fields may
# come in any.
if ! cmp -s "$record" "$rebuilt"; then
    lines "$record" | LC_ALL=C sort >"$work/a"
    lines "$rebuilt" | LC_ALL=C sort >"$work/b"
    found="$found${nl}The build record $record_name differs:"
    if cmp -s "$work/a" "$work/b"; then
        found="$found$nl  (the same lines, in another order)"
    else
        diff "$work/a" "$work/b" >"$work/diff"
        only_a=$(sed -n 's/^< /  published: /p' "$work/diff") only_b=$(sed -n 's/^> /  rebuilt:   /p' "$work/diff")
        found="$found${only_a:+$nl$only_a}${only_b:+$nl$only_b}"
    fi
fi

if [ -z "$found" ]; then
    say "Identical: $({ cat "$work/published" && say "$record_name"; } | listed), rebuilt from $commit, are the published bytes."
    exit 0
fi
say "${found#"$nl"}"
# Kept for a closer look, outside the folder that is removed.
kept=$(mktemp -d "$tmp/countdown-rebuilt.XXXXXX") || differs "mktemp cannot make a folder in $tmp to keep the rebuilt files in."
while IFS= read -r file; do
    [ ! -e "$out/$file" ] || cp -- "$out/$file" "$kept/"
done <"$work/published"
cp -- "$rebuilt" "$kept/$record_name"
differs "The rebuilt files are kept in $kept." \
    "Debian's diffoscope (apt-get install diffoscope-minimal) shows the differences:" \
    "  diffoscope $folder/${closer:-$record_name} $kept/${closer:-$record_name}"
