#!/usr/bin/env bash
# reproducible.sh <step> [<argument>...]: the native release archive (ARCH), packed again where
# reprotest cannot vary the packing (a fresh filesystem by an ordinary user, the source archive
# outside git), by reprotest itself, and by packings that must fail; and the source archive.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"

packs_the_same() {
    quietly "$work/pack.log" packs "$1"
    same_bytes "$published/$name.tar.gz" "$1/out/$preset/$name.tar.gz"
    [[ ${2:-} == archive-only ]] || same_bytes "$published/$name.buildinfo" "$1/out/$preset/$name.buildinfo"
    echo "the same bytes from $1"
}
clean_up() {
    local status=$?
    [[ -z ${mounted:-} ]] || umount "$mounted" || umount -l "$mounted"
    leave "$status"
}
trap clean_up EXIT

case $1 in
elsewhere)
    # A fresh ext4 image, whose folder hashes are seeded anew, and user 65534 packing on it.
    ((EUID == 0)) || skip "not root: mounting a filesystem image and changing to another user need root"
    truncate -s 256M "$work/ext4.img"
    mkdir "$work/ext4"
    quietly "$work/mkfs.log" mkfs.ext4 -q -F "$work/ext4.img"
    mount -o loop "$work/ext4.img" "$work/ext4" || skip "this machine cannot mount a loop device"
    mounted="$work/ext4"
    clone="$work/ext4/countdown"
    clone_tree "$clone"
    mkdir "$work/ext4/home"
    chown -R 65534:65534 "$work/ext4"
    chmod 755 "$work"
    as_nobody test -w "$clone" || skip "user 65534 cannot reach $work"
    # shellcheck disable=SC2016 # for the inner shell, given the preset and the clone
    HOME="$work/ext4/home" TMPDIR="$work/ext4/home" as_nobody bash -c \
        "$(declare -f packs)"'; preset=$1; packs "$2"' - "$preset" "$clone" >"$work/pack.log" 2>&1 || {
        cat "$work/pack.log"
        fail "the packing as user 65534 on a fresh ext4 failed"
    }
    same_bytes "$published/$name.tar.gz" "$clone/out/$preset/$name.tar.gz"
    same_bytes "$published/$name.buildinfo" "$clone/out/$preset/$name.buildinfo"
    echo "the same bytes, packed by user 65534 on a fresh ext4"
    ;;
reprotest)
    # BUILDING.md's command, as written, in a fresh clone.
    clone_tree "$work/countdown"
    cd "$work/countdown"
    # Without FUSE, every variation but the file ordering, which BUILDING says to leave out there;
    # a second --vary adds to the first. (<> would make a missing /dev/fuse a file.)
    left_out=
    if ! [[ -c /dev/fuse ]] || ! { : <>/dev/fuse; } 2>/dev/null; then
        left_out="this machine cannot give reprotest's file ordering FUSE, as /dev/fuse cannot be opened"
    fi
    [[ $2 == "reprotest "* ]] || fail "BUILDING's reprotest command does not begin with reprotest: $2"
    mkdir "$work/tmp"
    command=(bash -c "${2/#reprotest /reprotest ${left_out:+--vary=-fileordering }}")
    # faketime's shared memory, which a stopped run would leave, in a /dev/shm of this check's own.
    if ((EUID == 0)); then
        command=(unshare --mount --propagation private sh -c 'mount -t tmpfs shm /dev/shm && exec "$@"' - "${command[@]}")
    fi
    TMPDIR="$work/tmp" "${command[@]}" >"$work/reprotest.log" 2>&1 || {
        cat "$work/reprotest.log"
        fail "reprotest finds the archive or its build record not reproducible"
    }
    # A variation it could not make is one it did not test.
    if grep -E 'ineffective|IGNORING' "$work/reprotest.log"; then fail "reprotest left out a variation"; fi
    grep -E '^(No differences|[0-9a-f]{64} )' "$work/reprotest.log"
    [[ -z $left_out ]] || skip "$left_out: the file ordering was not varied; every other variation gave the same bytes"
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
    packed=$(packed_clone "$arch")
    quietly "$work/again.log" cmake -S "$packed" -B "$work/again" -DCOUNTDOWN_TESTS=OFF
    quietly "$work/again.log" cmake --build "$work/again" --target source-archive
    same_bytes "$source" "$work/again/countdown-$version.tar.gz"
    echo "$(wc -l <"$work/listed") files, as git lists them; the same bytes from another clone"
    ;;
unpacked)
    # The source archive, unpacked outside any git checkout: the same archive, no commit known.
    tar -xzf "$ci_work/reproducible-source-archive/countdown/build/countdown-$version.tar.gz" -C "$work"
    packs_the_same "$work/countdown-$version" archive-only
    grep -qx 'X-Countdown-Commit: unknown' "$work/countdown-$version/out/$preset/$name.buildinfo" ||
        fail "outside git, the build record names a commit"
    if (cd "$work/countdown-$version" && cmake --build "out/$preset" --target source-archive) >"$work/no-git.log" 2>&1; then
        fail "outside git, a source archive was made"
    fi
    grep -q "The source archive is made from a git checkout of countdown" "$work/no-git.log" || {
        cat "$work/no-git.log"
        fail "outside git, the source archive fails without saying why"
    }
    echo "outside git it will not make a source archive, and says why"
    ;;
fault)
    # fault <what it must say> [--without-git] <configure arguments>... [-- <cpack arguments>...]:
    # a packing that must fail, leaving nothing, not even an earlier packing's files; without git,
    # from a copy of the files of a clone, as a plain copy of a checkout has them.
    says=$2
    configure=() cpack=() without_git=
    for arg in "${@:3}"; do
        if [[ $arg == --without-git ]]; then
            without_git=1
        elif [[ $arg == -- || ${#cpack[@]} -gt 0 ]]; then cpack+=("$arg"); else configure+=("$arg"); fi
    done
    clone_tree "$work/countdown"
    cd "$work/countdown"
    [[ -z $without_git ]] || rm -rf .git
    # What an earlier packing left, which a failed one must not leave standing.
    mkdir -p "out/$preset"
    touch "out/$preset/$name.tar.gz" "out/$preset/$package"
    if (cmake --preset "$preset" -DCOUNTDOWN_TESTS=OFF "${configure[@]}" && cmake --build --preset "$preset" &&
        cpack --preset "$preset" "${cpack[@]:1}") >"$work/pack.log" 2>&1; then
        fail "the packing succeeded"
    fi
    tr -s ' \n' ' ' <"$work/pack.log" | grep -q -- "$says" || {
        cat "$work/pack.log"
        fail "the packing failed without saying: $says"
    }
    [[ ! -e out/$preset/$name.tar.gz ]] || fail "an archive was left behind"
    [[ ! -e out/$preset/$package ]] || fail "a Debian package was left behind"
    echo "fails, leaving no archive or package, with: $(tr -s ' \n' ' ' <"$work/pack.log" | grep -o -- "$says")"
    ;;
*) fail "no step $1" ;;
esac
