#!/usr/bin/env bash
# release-command.sh <case> <command>...: the README's release check, its commands run as written
# with <folder> a read-only copy of what repack-x86_64 packed, by an ordinary user from
# a clone of its own. The copy is changed as the case says: identical, archive-changed,
# other-version, missing-package or no-record, for the one command; by-hand, for the checkout and
# the comparison done by hand.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"

case_name=$1
shift
name=$(archive_name x86_64)
folder="$work/published"
mkdir "$folder"
cp "$ci_work/repack-x86_64/countdown/out/package/$name".{tar.gz,tar.gz.sha256,buildinfo} "$folder/"
case $case_name in
identical)
    status=0 says=("^Identical: $name.tar.gz, its .sha256 and its record")
    ;;
archive-changed)
    printf '\x01' | dd of="$folder/$name.tar.gz" bs=1 seek=100 conv=notrunc status=none
    status=1 says=("^The $name.tar.gz differs: sha256 ")
    ;;
other-version)
    # The compiler's package, at a version this machine has not.
    package=$(sed -n 's/^ compiler: //p' "$folder/$name.buildinfo")
    sed -i "s/^ $package (= [^)]*)/ $package (= 0.1-ci)/" "$folder/$name.buildinfo"
    grep -q "^ $package (= 0.1-ci)" "$folder/$name.buildinfo" || fail "no compiler package to change in the record"
    re=${package//+/[+]} # a Debian package's name: letters, digits and + - .
    re=${re//./[.]}
    status=1 says=("^  compiler: $re 0.1-ci wanted, $re [^ ]+ here$" "^  apt-get install (.* )?$re=0.1-ci( |$)"
        "^The build record $name.buildinfo differs:$")
    ;;
missing-package)
    # The compiler's package named otherwise: one this machine has not, so the check stops.
    sed -i 's/^\( compiler: \| \)g++-\([0-9]*\)\b/\1g++-9\2/' "$folder/$name.buildinfo"
    status=2 says=("^  g[+][+]-9[0-9]* [(]compiler[)]: [^ ]+ wanted, not installed$"
        "^  apt-get install (.* )?g[+][+]-9[0-9]*=[^ ]+( |$)" "^Install them as root, then run this again:$")
    ;;
no-record)
    rm "$folder/$name.buildinfo"
    status=2 says=("^$folder holds no .buildinfo: ")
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
    # commit in pack-x86_64, which runs that documented command.
    user bash -c "${1//<folder>/$(printf %q "$folder")}" &&
        user mkdir out && cp -r "$(packed_clone x86_64)/out/package" "$clone/out/" &&
        chown -R --reference="$clone" "$clone/out" &&
        user bash -c "${2//<folder>/$(printf %q "$folder")}"
else
    user bash -c "${1//<folder>/$(printf %q "$folder")}"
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
if [[ -n $kept || $case_name == other-version ]]; then
    [[ $kept == "$tmp"/* && -f $kept/$name.tar.gz ]] || fail "the rebuilt archive is not kept for diffoscope"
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
