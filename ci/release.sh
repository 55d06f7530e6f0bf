#!/usr/bin/env bash
# release.sh <step> <arch> [<preset>] [<ELF machine>]: one release archive, packed, packed again,
# and checked; every architecture alike. The folders the steps share are named below.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"

step_name=$1 arch=$2 preset=${3:-} machine=${4:-}
# Packed where a packer might: a path with a blank, brackets and a caret, in a folder whose new
# folders inherit its group, with stray files, every file re-dated, and the packer's own flags.
packed=$(packed_clone "$arch")
repacked="$ci_work/repack-$arch/countdown"
published=$(published_dir "$arch")
name=$(archive_name "$arch")
build="$packed/out/$preset"

# The entries every release archive holds: the installed files, as CMake's install manifest names
# them, under one folder, with each folder above them; sorted as tar sorts each folder's names;
# owned by 0/0, dated the release day, programs in bin/ executable.
expected_listing() {
    local top=$1 manifest=$2 staged file
    staged=$(dirname "$(head -n 1 "$manifest")")
    while [[ $staged != */"$top" && $staged != / ]]; do staged=$(dirname "$staged"); done
    while IFS= read -r file || [[ -n $file ]]; do printf '%s\n' "${file#"$staged/"}"; done <"$manifest" | awk -v top="$top" '
        { path = top; n = split($0, part, "/")
          for (i = 1; i < n; i++) { path = path "/" part[i]; dirs[path "/"] = 1 }
          files[top "/" $0] = 1 }
        END { print top "/"; for (d in dirs) print d; for (f in files) print f }' |
        tr / '\001' | LC_ALL=C sort | tr '\001' / |
        awk -v d="0/0 $release_date 00:00:00" '
            /\/$/ { print "drwxr-xr-x " d " " $0; next }
            /\/bin\// { print "-rwxr-xr-x " d " " $0; next }
            { print "-rw-r--r-- " d " " $0 }'
}
archive_listing() {
    TZ=UTC LC_ALL=C tar --numeric-owner --full-time -tvzf "$1" | awk '{print $1, $2, $4, $5, $6}'
}
# Compares an archive's listing with the one expected of it.
matches_listing() {
    diff -u <(expected_listing "$name" "$1") "$2" || fail "the archive's listing is not the expected one"
}
checksum_matches() {
    grep -Eqx "[0-9a-f]{64}  $name\.tar\.gz" "$published/$name.tar.gz.sha256" ||
        fail "the checksum file does not name the archive: $(cat "$published/$name.tar.gz.sha256")"
    (cd "$published" && sha256sum --check --strict "$name.tar.gz.sha256") || fail "the checksum does not match"
}
# Natively nothing skips; under an emulator only what cannot mean the same there, saying so.
skips_only_for_emulation() {
    if [[ -z $2 ]]; then
        [[ ! -s $1 ]] || fail "tests skipped: $(cat "$1")"
        echo "none skipped"
        return
    fi
    if grep -v $'\tunder emulation: ' "$1"; then fail "tests skipped under emulation for another reason"; fi
    echo "skipped under emulation, each saying why:"
    cat "$1"
}

case $step_name in
pack)
    mkdir -m 2775 "$(dirname "$packed")"
    clone_tree "$packed"
    mkdir "$packed/stray" "$packed/build-2"
    touch "$packed/stray/notes" "$packed/build-2/CMakeCache.txt"
    find "$packed" -path "$packed/.git" -prune -o -exec touch -d '2001-02-03 04:05' {} +
    # Its tests side by side, as they are many processes under an emulator.
    (cd "$packed" && CXXFLAGS="-g -O0" LDFLAGS=-Wl,--build-id=none CTEST_PARALLEL_LEVEL=$(nproc) \
        cmake --workflow --preset "$preset") \
        >"$work/workflow.log" 2>&1 || {
        cat "$work/workflow.log"
        fail "cmake --workflow --preset $preset"
    }
    tail -n 4 "$work/workflow.log"
    if grep -A4 'CMake Warning' "$work/workflow.log"; then fail "packing warns"; fi
    [[ ! -d $published ]] || chmod -R u+w "$published"
    rm -rf "$published"
    mkdir -p "$published"
    cp "$build/$name.tar.gz" "$build/$name.tar.gz.sha256" "$build/$name.buildinfo" \
        "$build/countdown_${COUNTDOWN_DEBIAN_VERSION}_"*.deb "$published/"
    chmod -R a-w "$published"
    ls -l "$published"
    ;;
repack)
    # Only the bytes are asked of it, so it builds no tests.
    clone_tree "$repacked"
    (cd "$repacked" && cmake --preset "$preset" -DCOUNTDOWN_TESTS=OFF && cmake --build --preset "$preset" &&
        cpack --preset "$preset") >"$work/pack.log" 2>&1 || {
        cat "$work/pack.log"
        fail "the second packing failed"
    }
    ;;
listing | listing-rejects)
    archive="$published/$name.tar.gz"
    if [[ $step_name == listing-rejects ]]; then
        # The same files, owned by the packer.
        tar -xzf "$archive" -C "$work"
        archive="$work/owned.tar.gz"
        tar -czf "$archive" -C "$work" --sort=name --owner=1000 --group=1000 --numeric-owner \
            "--mtime=$release_date 00:00Z" "$name"
    fi
    archive_listing "$archive" >"$work/listing"
    matches_listing "$build/install_manifest.txt" "$work/listing"
    cat "$work/listing"
    ;;
binary)
    tar -xzf "$published/$name.tar.gz" -C "$work"
    binary="$work/$name/bin/countdown"
    is_static "$binary"
    is_stripped "$binary"
    is_machine "$binary" "$machine"
    echo "$binary: static, stripped, $machine"
    ;;
binary-rejects)
    dynamic_program "$work/dynamic"
    "$3" "$work/dynamic" "${@:4}"
    ;;
checksum) checksum_matches ;;
alone)
    # In a root that holds the program, and the emulator its build ran the tests under, if any.
    ((EUID == 0)) || skip "running it in an empty root needs root"
    mkdir "$work/root"
    tar -xzf "$published/$name.tar.gz" -C "$work"
    cp "$work/$name/bin/countdown" "$work/root/countdown"
    run=(/countdown)
    emulator=$(sed -n 's/^COUNTDOWN_EMULATOR_PROGRAM:[A-Z]*=\(.*\)/\1/p' "$build/CMakeCache.txt")
    if [[ -n $emulator ]]; then
        is_static "$emulator"
        cp "$emulator" "$work/root/emulator"
        run=(/emulator /countdown)
    fi
    chroot "$work/root" "${run[@]}" >"$work/alone.out" || fail "in an empty root, ${run[*]} failed"
    same_bytes "$expected" "$work/alone.out"
    echo "alone in a root, ${run[*]} printed the $(wc -c <"$work/alone.out") bytes"
    ;;
same | same-rejects)
    again="$repacked/out/$preset"
    if [[ $step_name == same-rejects ]]; then
        # A second packing whose archive differs in one byte.
        again="$work/changed"
        mkdir "$again"
        cp "$repacked/out/$preset/$name".{tar.gz,buildinfo} "$again/"
        chmod u+w "$again/$name.tar.gz"
        printf '\x01' | dd of="$again/$name.tar.gz" bs=1 seek=100 conv=notrunc status=none
    fi
    same_bytes "$published/$name.tar.gz" "$again/$name.tar.gz"
    same_bytes "$published/$name.buildinfo" "$again/$name.buildinfo"
    echo "the same bytes: $(cut -d' ' -f1 "$published/$name.tar.gz.sha256")"
    ;;
optimised)
    is_optimised "$build"
    echo "$build: Release, main.cpp at -O2 or more"
    ;;
optimised-rejects)
    # A tree of CMake's two files alone: a debug build, or a Release one whose flags lost -O2.
    mkdir "$work/tree"
    printf 'CMAKE_BUILD_TYPE:STRING=%s\n' "$4" >"$work/tree/CMakeCache.txt"
    printf '[{"directory": "%s", "file": "%s/main.cpp", "output": "CMakeFiles/countdown.dir/main.cpp.o",
      "command": "c++ -O2 -O0 -o CMakeFiles/countdown.dir/main.cpp.o -c main.cpp"}]\n' \
        "$work/tree" "$COUNTDOWN_SOURCE_DIR" >"$work/tree/compile_commands.json"
    is_optimised "$work/tree"
    ;;
tests)
    list_tests "$build"
    runs_every_test "$work/ctest.json" "$work/gtest.json" "$packed"
    skipped_tests "$build" >"$work/skipped"
    emulator=$(sed -n 's/^COUNTDOWN_EMULATOR_PROGRAM:[A-Z]*=\(.*\)/\1/p' "$build/CMakeCache.txt")
    if [[ -n $emulator ]]; then
        not_run=$(jq -r --arg e "$emulator" '.[] | select(.command[0] != $e) | .name' "$work/ctest.json")
        [[ -z $not_run ]] || fail "not run under $emulator: $not_run"
        echo "every test ran under $emulator"
    fi
    skips_only_for_emulation "$work/skipped" "$emulator"
    ;;
skips-rejects)
    # A row skipped natively, and one under emulation for a reason of another kind.
    printf 'Inputs/IgnoresItsInputs.PrintsTheCountdownAndSucceeds/StdinClosed\tunder emulation: why\n' >"$work/native"
    printf 'Process.ChangesNoFileAnywhere\twithout libseccomp: install it\n' >"$work/emulated"
    skips_only_for_emulation "$work/$3" "${4:-}"
    ;;
checksum-rejects)
    cp "$published/$name.tar.gz" "$published/$name.tar.gz.sha256" "$work/"
    chmod u+w "$work/$name.tar.gz"
    printf '\x01' | dd of="$work/$name.tar.gz" bs=1 seek=100 conv=notrunc status=none
    published=$work
    checksum_matches
    ;;
suites-rejects)
    # The listing of a build that left one test source out.
    list_tests "$build"
    jq --arg file "$packed/tests/function_test.cpp" \
        '.testsuites |= map(.testsuite |= map(select(.file != $file)))' "$work/gtest.json" >"$work/dropped.json"
    runs_every_test "$work/ctest.json" "$work/dropped.json" "$packed"
    ;;
*) fail "no step $step_name" ;;
esac
