#!/usr/bin/env bash
# reproducible.sh <step> [<command>]: the x86-64 release archive, packed again where reprotest
# cannot vary the packing (a fresh filesystem, an ordinary user, the source archive outside git),
# by reprotest itself, and by packings that must fail; and the source archive.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"

name=$(archive_name x86_64)
published=$(published_dir x86_64)
# Packs in the folder given, without the tests: only its bytes are asked for.
packs() {
    (cd "$1" && cmake --preset package -DCOUNTDOWN_TESTS=OFF && cmake --build --preset package &&
        cpack --preset package "${@:2}") >"$work/pack.log" 2>&1
}
packs_the_same() {
    packs "$1" || {
        cat "$work/pack.log"
        fail "the packing in $1 failed"
    }
    same_bytes "$published/$name.tar.gz" "$1/out/package/$name.tar.gz"
    [[ ${2:-} == archive-only ]] || same_bytes "$published/$name.buildinfo" "$1/out/package/$name.buildinfo"
    echo "the same bytes from $1"
}
clean_up() {
    [[ -z ${mounted:-} ]] || umount "$mounted" || umount -l "$mounted"
}
trap clean_up EXIT

case $1 in
ext4)
    # A fresh image, whose folder hashes are seeded anew.
    ((EUID == 0)) || skip "mounting a filesystem image needs root"
    truncate -s 256M "$work/ext4.img"
    mkdir "$work/ext4"
    quietly "$work/mkfs.log" mkfs.ext4 -q -F "$work/ext4.img"
    mount -o loop "$work/ext4.img" "$work/ext4" || skip "this machine cannot mount a loop device"
    mounted="$work/ext4"
    clone_tree "$work/ext4/countdown"
    packs_the_same "$work/ext4/countdown"
    ;;
nobody)
    ((EUID == 0)) || skip "changing to an ordinary user needs root"
    user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
    chmod 755 "$work"
    mkdir "$work/home"
    clone_tree "$work/countdown"
    chown -R 65534:65534 "$work/home" "$work/countdown"
    "${user[@]}" test -w "$work/countdown" || skip "user 65534 cannot reach $work"
    HOME="$work/home" TMPDIR="$work/home" "${user[@]}" bash -c "$(declare -f packs); work=$work/home; packs $work/countdown" ||
        fail "the packing as user 65534 failed: $(cat "$work/home/pack.log")"
    same_bytes "$published/$name.tar.gz" "$work/countdown/out/package/$name.tar.gz"
    same_bytes "$published/$name.buildinfo" "$work/countdown/out/package/$name.buildinfo"
    echo "the same bytes, packed by user 65534"
    ;;
reprotest)
    # BUILDING.md's command, as written, in a fresh clone.
    clone_tree "$work/countdown"
    cd "$work/countdown"
    if [[ ! -r /dev/fuse || ! -w /dev/fuse ]]; then
        skip "reprotest's file ordering needs FUSE, and /dev/fuse cannot be used here"
    fi
    mkdir "$work/tmp"
    TMPDIR="$work/tmp" bash -c "$2" >"$work/reprotest.log" 2>&1 || {
        cat "$work/reprotest.log"
        fail "reprotest finds the archive or its build record not reproducible"
    }
    # A variation it could not make is one it did not test.
    if grep -E 'ineffective|IGNORING' "$work/reprotest.log"; then fail "reprotest left out a variation"; fi
    grep -E '^(No differences|[0-9a-f]{64} )' "$work/reprotest.log"
    ;;
source-archive)
    # BUILDING.md's commands, as written, in a fresh clone.
    clone_tree "$work/countdown"
    cd "$work/countdown"
    quietly "$work/source.log" bash -c "$2"
    source="build/countdown-$version.tar.gz"
    (cd build && sha256sum --check --strict "countdown-$version.tar.gz.sha256") || fail "its checksum does not match"
    tar -tzf "$source" | grep -v "^countdown-$version/" && fail "it has entries outside countdown-$version/"
    tar -tzf "$source" | sed "s|^countdown-$version/||" | grep -v -e '/$' -e '^$' | LC_ALL=C sort >"$work/listed"
    git ls-files | LC_ALL=C sort | diff -u - "$work/listed" || fail "the source archive holds other files"
    # The same bytes from the clone the release was packed in, in its odd path.
    packed=$(packed_clone x86_64)
    quietly "$work/again.log" cmake -S "$packed" -B "$work/again" -DCOUNTDOWN_TESTS=OFF
    quietly "$work/again.log" cmake --build "$work/again" --target source-archive
    same_bytes "$source" "$work/again/countdown-$version.tar.gz"
    echo "$(wc -l <"$work/listed") files, as git lists them; the same bytes from another clone"
    ;;
unpacked)
    # The source archive, unpacked outside any git checkout: the same archive, no commit known.
    tar -xzf "$ci_work/source-archive/countdown/build/countdown-$version.tar.gz" -C "$work"
    packs_the_same "$work/countdown-$version" archive-only
    grep -qx 'X-Countdown-Commit: unknown' "$work/countdown-$version/out/package/$name.buildinfo" ||
        fail "outside git, the build record names a commit"
    if (cd "$work/countdown-$version" && cmake --build out/package --target source-archive) >"$work/no-git.log" 2>&1; then
        fail "outside git, a source archive was made"
    fi
    grep -q "The source archive is made from a git checkout of countdown" "$work/no-git.log" || {
        cat "$work/no-git.log"
        fail "outside git, the source archive fails without saying why"
    }
    echo "outside git it will not make a source archive, and says why"
    ;;
fault)
    # fault <what it must say> <configure arguments>... [-- <cpack arguments>...]: a packing that
    # must fail, leaving nothing, not even an earlier packing's files.
    says=$2
    configure=() cpack=()
    for arg in "${@:3}"; do
        if [[ $arg == -- || ${#cpack[@]} -gt 0 ]]; then cpack+=("$arg"); else configure+=("$arg"); fi
    done
    clone_tree "$work/countdown"
    cd "$work/countdown"
    # What an earlier packing left, which a failed one must not leave standing.
    mkdir -p out/package
    touch "out/package/$name.tar.gz" "out/package/$(package_name amd64)"
    if (cmake --preset package -DCOUNTDOWN_TESTS=OFF "${configure[@]}" && cmake --build --preset package &&
        cpack --preset package "${cpack[@]:1}") >"$work/pack.log" 2>&1; then
        fail "the packing succeeded"
    fi
    tr -s ' \n' ' ' <"$work/pack.log" | grep -q -- "$says" || {
        cat "$work/pack.log"
        fail "the packing failed without saying: $says"
    }
    [[ ! -e out/package/$name.tar.gz ]] || fail "an archive was left behind"
    [[ ! -e out/package/$(package_name amd64) ]] || fail "a Debian package was left behind"
    echo "fails, leaving no archive or package, with: $(tr -s ' \n' ' ' <"$work/pack.log" | grep -o -- "$says")"
    ;;
*) fail "no step $1" ;;
esac
