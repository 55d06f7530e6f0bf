#!/usr/bin/env bash
# release-command.sh <case>: the release check run as README shows it, by an ordinary user from a
# clone of its own, on a read-only copy of the folder published by pack-x86_64, changed as the
# case says: identical, archive-changed, other-version or no-record.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"

case_name=$1
name="countdown-$version-linux-x86_64"
folder="$work/published"
cp -r "$ci_work/published/x86_64" "$folder"
chmod -R u+w "$folder"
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
no-record)
    rm "$folder/$name.buildinfo"
    status=2 says=("^$folder holds no .buildinfo: ")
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
user sh cmake/check-release.sh "$folder" >"$work/said" 2>&1
exited=$?
set -e
cat "$work/said"
((exited == status)) || fail "the release check exited with $exited, not $status"
for line in "${says[@]}"; do
    grep -Eq -- "$line" "$work/said" || fail "the release check did not say: $line"
done

# What it keeps for diffoscope, where it says, and nothing else of it, anywhere.
kept=$(sed -n 's/^The rebuilt files are kept in \(.*\)\.$/\1/p' "$work/said")
if ((status == 1)); then
    [[ $kept == "$tmp"/* && -f $kept/$name.tar.gz ]] || fail "the rebuilt archive is not kept for diffoscope"
    grep -Fxq "  diffoscope $folder/$name.tar.gz $kept/$name.tar.gz" "$work/said" ||
        grep -Fxq "  diffoscope $folder/$name.buildinfo $kept/$name.buildinfo" "$work/said" ||
        fail "no diffoscope command on the kept files"
    rm -r "$kept"
fi
left=$(ls -A "$tmp")
[[ -z $left ]] || fail "the release check left in its temporary folder: $left"
after=$(state)
[[ $before == "$after" ]] || fail "the release check changed the clone it ran from: $after"
echo "exit $exited; the clone as it was, nothing left in $tmp"
