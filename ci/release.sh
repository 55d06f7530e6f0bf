#!/usr/bin/env bash
# release.sh <step> [<argument>...]: the release archive of the architecture given by the check's
# registration (ARCH), packed, packed again, and checked; every architecture alike.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"

step_name=$1
shift
# Packed where a packer might: a path with a blank, brackets and a caret, in a folder whose new
# folders inherit its group, with stray files, every file re-dated, and the packer's own flags.
packed=$(packed_clone "$arch")
repacked="$ci_work/release-$arch-repack/countdown"
build="$packed/out/$preset"

# <top>/, then each file under <top> with every folder above it, folders ending in a slash.
with_folders() {
    local top=$1 file path
    shift
    printf '%s/\n' "$top"
    for file; do
        path=$top
        while [[ $file == */* ]]; do
            path+=/${file%%/*} file=${file#*/}
            printf '%s/\n' "$path"
        done
        printf '%s\n' "$path/$file"
    done | LC_ALL=C sort -u
}
# The entries of an archive that holds the files promised (relative to its one folder), sorted
# as tar sorts each folder's names; owned by 0/0, dated the release day, programs in bin/
# executable.
promised_listing() {
    with_folders "$name" "$@" | tr / '\001' | LC_ALL=C sort | tr '\001' / |
        awk -v d="0/0 $(release_time '%F %T')" '
            /\/$/ { print "drwxr-xr-x " d " " $0; next }
            /\/bin\// { print "-rwxr-xr-x " d " " $0; next }
            { print "-rw-r--r-- " d " " $0 }'
}
archive_listing() {
    TZ=UTC LC_ALL=C tar --numeric-owner --full-time -tvzf "$1" | awk '{print $1, $2, $4, $5, $6}'
}
# The promised files, and any further documents beside the README.
matches_listing() {
    local docs
    mapfile -t docs < <(tar -tzf "$1" | sed -n "s|^$name/\(share/doc/countdown/[^/]*[^/]\)\$|\1|p")
    diff -u <(promised_listing "${@:2}" "${docs[@]}") <(archive_listing "$1") ||
        fail "the archive's listing is not the one promised"
    archive_listing "$1"
}
# Natively nothing skips; under an emulator only a test whose seccomp filter the emulator cannot
# install, saying so. The emulator gives the program the streams a test closes, so those run.
skips_only_for_emulation() {
    if [[ -z $2 ]]; then
        [[ ! -s $1 ]] || fail "tests skipped: $(cat "$1")"
        echo "none skipped"
        return
    fi
    if grep -v $'\tunder emulation: [^\t]*seccomp filter' "$1"; then
        fail "tests skipped under emulation for another reason than a seccomp filter"
    fi
    echo "skipped under emulation, each saying why:"
    cat "$1"
}

# The package's entries: every promised file (a path under /) and each folder above it, owned by
# root, dated the release day; programs in bin/ executable.
promised_package() {
    with_folders . "${@#/}" | awk -v d="root/root $(release_time '%F %R')" '
        /\/$/ { print "drwxr-xr-x " d " " $0; next }
        /\/bin\// { print "-rwxr-xr-x " d " " $0; next }
        { print "-rw-r--r-- " d " " $0 }'
}
package_listing() { TZ=UTC dpkg-deb --contents "$1" | awk '{print $1, $2, $4, $5, $6}' | LC_ALL=C sort -k5; }
matches_package() {
    local docs
    mapfile -t docs < <(dpkg-deb --contents "$1" | awk '{print $6}' | grep -E '^\./usr/share/doc/countdown/[^/]+$')
    diff -u <(promised_package "${@:2}" "${docs[@]#.}" | LC_ALL=C sort -k5) <(package_listing "$1") ||
        fail "the package's listing is not the one promised"
}

# Fails unless every LOAD segment of the program is aligned to at least <bytes>.
loads_with_pages() {
    local align
    readelf -lW "$1" >"$work/segments" || fail "readelf cannot read $1"
    while read -r align; do
        ((align >= $2)) || fail "$1 has a LOAD segment aligned to $align, not $2: a kernel with larger pages cannot load it"
    done < <(awk '$1 == "LOAD" {print $NF}' "$work/segments")
}

# The package's Static-Built-Using against its record: the sources of the C library and the
# compiler's libraries the record says were linked, "gcc-12 (= <version>), glibc (= <version>)":
# a library of Debian's own at its version, a cross toolchain's copy at the version its own
# Built-Using names.
names_what_was_linked() {
    local deb=$1 record=$2 tool package version used want=() field
    for tool in "C library|glibc" "C++ library|gcc-12"; do
        package=$(awk -v t=" ${tool%|*}: " 'index($0, t) == 1 {print $NF}' "$record")
        version=$(awk -v p=" $package " 'index($0, p) == 1 {gsub(/[(),=]/, ""); print $2}' "$record")
        [[ -n $package && -n $version ]] || fail "the record names no ${tool%|*} with its version"
        if [[ $package == *-cross ]]; then
            used=$(dpkg-query --show --showformat='${Built-Using}\n' "$package" | head -n 1)
            version=$(printf '%s\n' "$used" | tr ',' '\n' | sed -n "s/^ *${tool#*|} (= \(.*\))\$/\1/p")
        fi
        want+=("${tool#*|} (= $version)")
    done
    field=$(dpkg-deb --field "$deb" Static-Built-Using)
    [[ $field == "${want[1]}, ${want[0]}" ]] ||
        fail "$(basename "$deb") has Static-Built-Using '$field', not what its record says was linked: ${want[1]}, ${want[0]}"
    echo "$(basename "$deb"): Static-Built-Using: $field"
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
        cmake --workflow --preset "$preset") >"$work/workflow.log" 2>&1 || {
        cat "$work/workflow.log"
        fail "cmake --workflow --preset $preset"
    }
    tail -n 4 "$work/workflow.log"
    if grep -A4 'CMake Warning' "$work/workflow.log"; then fail "packing warns"; fi
    # Nor may the compiler, for the tests' code either: a newcomer takes a note for a fault.
    if grep -E '(warning|note): ' "$work/workflow.log"; then fail "the $preset build prints warnings or notes"; fi
    [[ ! -d $published ]] || chmod -R u+w "$published"
    rm -rf "$published"
    mkdir -p "$published"
    cp "$build/$name".{tar.gz,tar.gz.sha256,buildinfo} "${packages[@]/#/$build/}" "$published/"
    chmod -R a-w "$published"
    ls -l "$published"
    ;;
repack)
    clone_tree "$repacked"
    quietly "$work/pack.log" packs "$repacked"
    ;;
listing) matches_listing "$published/$name.tar.gz" "$@" ;;
listing-rejects)
    # The same files, but owned by the packer, without the man page, or with a file outside the
    # documents' folder.
    fault=$1
    shift
    tar -xzf "$published/$name.tar.gz" -C "$work"
    owner=0
    case $fault in
    owner) owner=1000 ;;
    no-man-page) rm "$work/$name/share/man/man1/countdown.1" ;;
    extra) mkdir "$work/$name/etc" && touch "$work/$name/etc/countdown.conf" ;;
    esac
    tar -czf "$work/bad.tar.gz" -C "$work" --sort=name "--owner=$owner" "--group=$owner" --numeric-owner \
        --mode=u=rwX,go=rX "--mtime=@$(release_time)" "$name"
    matches_listing "$work/bad.tar.gz" "$@"
    ;;
binary)
    tar -xzf "$published/$name.tar.gz" -C "$work"
    binary="$work/$name/bin/countdown"
    is_static "$binary"
    is_stripped "$binary"
    is_machine "$binary" "$machine"
    echo "$binary: static, stripped, $machine"
    # An ARM binary loads under a 64-bit kernel with 16 KB or 64 KB pages, as the Pi 5's.
    if [[ $machine == ARM || $machine == AArch64 ]]; then
        loads_with_pages "$binary" 0x10000
        echo "every LOAD segment aligned to 64 KB"
    fi
    ;;
binary-pages-rejects)
    # A program linked for 4 KB pages.
    printf 'int main() { return 0; }\n' | "$COUNTDOWN_ARCH_TRIPLET-gcc" -static -Wl,-z,max-page-size=0x1000 -x c - -o "$work/small-pages"
    loads_with_pages "$work/small-pages" 0x10000
    ;;
binary-rejects)
    dynamic_program "$work/dynamic"
    "$1" "$work/dynamic" "$machine"
    ;;
alone)
    # In a root that holds the program, and the emulator its build ran the tests under, if any.
    ((EUID == 0)) || skip "not root: running it in an empty root needs root"
    mkdir "$work/root"
    tar -xzf "$published/$name.tar.gz" -C "$work"
    cp "$work/$name/bin/countdown" "$work/root/countdown"
    run=(/countdown)
    emulator=$(emulator_of "$build")
    if [[ -n $emulator ]]; then
        is_static "$emulator"
        cp "$emulator" "$work/root/emulator"
        run=(/emulator /countdown)
    fi
    chroot "$work/root" "${run[@]}" >"$work/alone.out" || fail "in an empty root, ${run[*]} failed"
    same_bytes "$expected" "$work/alone.out"
    echo "alone in a root, ${run[*]} printed the $(wc -c <"$work/alone.out") bytes"
    ;;
cpu | cpu-rejects)
    # The archive's binary as an older processor, under the emulator its build ran the tests under:
    # the countdown and status 0; on a full device the README's one line and status 1.
    cpu=$1
    emulator=$(emulator_of "$build")
    [[ -n $emulator ]] || fail "$build runs its programs under no emulator"
    tar -xzf "$published/$name.tar.gz" -C "$work"
    program="$work/$name/bin/countdown"
    if [[ $step_name == cpu-rejects ]]; then
        # A program whose first instruction is ARMv7's movw, which older processors lack.
        program="$work/armv7"
        printf 'int main() { __asm__ volatile("movw r0, #0" ::: "r0"); return 0; }\n' |
            "$COUNTDOWN_ARCH_TRIPLET-gcc" -march=armv7-a -marm -static -x c - -o "$program"
    fi
    status=0
    "$emulator" -cpu "$cpu" "$program" >"$work/out" 2>"$work/err" || status=$?
    ((status == 0)) || fail "as an $cpu, $program exited with $status, not 0: $(cat "$work/err")"
    same_bytes "$expected" "$work/out"
    [[ ! -s $work/err ]] || fail "as an $cpu, countdown wrote to standard error: $(cat "$work/err")"
    status=0
    "$emulator" -cpu "$cpu" "$program" >/dev/full 2>"$work/err" || status=$?
    ((status == 1)) || fail "as an $cpu, countdown >/dev/full exited with $status, not 1"
    [[ $(cat "$work/err") == "countdown: write error: No space left on device" && $(wc -l <"$work/err") == 1 ]] ||
        fail "as an $cpu, countdown >/dev/full said other than the one line: $(cat "$work/err")"
    echo "as an $cpu under $emulator: the $(wc -c <"$work/out") bytes and status 0; on /dev/full: $(cat "$work/err"), status 1"
    ;;
same | same-rejects)
    again="$repacked/out/$preset"
    if [[ $step_name == same-rejects ]]; then
        # A second packing whose archive differs in one byte.
        again="$work/changed"
        mkdir "$again"
        cp "$repacked/out/$preset/$name".{tar.gz,buildinfo} "$again/"
        flip_byte "$again/$name.tar.gz"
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
    printf 'CMAKE_BUILD_TYPE:STRING=%s\n' "$1" >"$work/tree/CMakeCache.txt"
    printf '[{"directory": "%s", "file": "%s/main.cpp", "output": "CMakeFiles/countdown.dir/main.cpp.o",
      "command": "c++ -O2 -O0 -o CMakeFiles/countdown.dir/main.cpp.o -c main.cpp"}]\n' \
        "$work/tree" "$COUNTDOWN_SOURCE_DIR" >"$work/tree/compile_commands.json"
    is_optimised "$work/tree"
    ;;
tests)
    list_tests "$build"
    runs_every_test "$work/ctest.json" "$work/gtest.json" "$packed"
    skipped_tests "$build/junit.xml" >"$work/skipped"
    emulator=$(emulator_of "$build")
    if [[ -n $emulator ]]; then
        not_run=$(jq -r --arg e "$emulator" '.[] | select(.command[0] != $e) | .name' "$work/ctest.json")
        [[ -z $not_run ]] || fail "not run under $emulator: $not_run"
        echo "every test ran under $emulator"
    fi
    skips_only_for_emulation "$work/skipped" "$emulator"
    ;;
skips-rejects)
    # A JUnit file of one skipped row: natively any skip; under emulation the seccomp test for
    # another reason, or a closed stream's row, which the emulator gives the program.
    skipped_row() {
        printf '<testsuite><testcase name="%s" status="notrun"><skipped/><system-out>%s: Skipped\n%s\n</system-out></testcase></testsuite>\n' \
            "$1" tests/process_test.cpp:1 "$2" >"$work/junit.xml"
        skipped_tests "$work/junit.xml" >"$work/skipped"
    }
    emulator=an-emulator
    case $1 in
    native)
        emulator=
        skipped_row Inputs/IgnoresItsInputs.PrintsTheCountdownAndSucceeds/StdinClosed "under emulation: why"
        ;;
    seccomp) skipped_row Process.ChangesNoFileAnywhere "without libseccomp: install it" ;;
    stream)
        skipped_row Inputs/IgnoresItsInputs.PrintsTheCountdownAndSucceeds/StdinClosed \
            "under emulation: the emulator holds descriptor 0, which the test closed"
        ;;
    *) fail "no fault $1" ;;
    esac
    skips_only_for_emulation "$work/skipped" "$emulator"
    ;;
suites-rejects)
    # The listing of a build that left one test source out.
    list_tests "$build"
    jq --arg file "$packed/tests/function_test.cpp" \
        '.testsuites |= map(.testsuite |= map(select(.file != $file)))' "$work/gtest.json" >"$work/dropped.json"
    runs_every_test "$work/ctest.json" "$work/dropped.json" "$packed"
    ;;
package)
    # Each of the architecture's packages: what it installs, as promised; its program the
    # archive's, byte for byte; its fields; lintian's verdict.
    tar -xzf "$published/$name.tar.gz" -C "$work"
    debs=()
    for i in "${!packages[@]}"; do
        deb="$published/${packages[i]}"
        debs+=("$deb")
        matches_package "$deb" "$@"
        dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/bin/countdown | same_bytes "$work/$name/bin/countdown" -
        dpkg-deb --field "$deb" Package Version Architecture Section Priority >"$work/fields"
        printf 'Package: countdown\nVersion: %s\nArchitecture: %s\nSection: utils\nPriority: optional\n' \
            "$COUNTDOWN_DEBIAN_VERSION" "${debians[i]}" | diff -u - "$work/fields" || fail "the package's fields are not its own"
        [[ -z $(dpkg-deb --field "$deb" Depends Pre-Depends) ]] || fail "the static program's package depends on something"
        [[ -n $(dpkg-deb --field "$deb" Built-Using) ]] || fail "the package does not say what it was built from"
        names_what_was_linked "$deb" "$published/$name.buildinfo"
        # Its description quotes the last line countdown writes as it is, its trailing blank kept.
        last=$(tail -n 1 "$expected")
        # Read whole first: grep -q, stopping at its match, would break dpkg-deb's pipe.
        [[ $(dpkg-deb --field "$deb" Description) == *"\"$last\""* ]] ||
            fail "the package's description does not quote the line \"$last\" as countdown writes it"
        echo "${packages[i]}: the promised files, the archive's program, its fields"
    done
    # Built with Debian's own libraries of its architecture, it holds the same C library as the
    # native package; one whose libraries are fetched, as the security suite lacks its
    # architecture, the newest glibc that Debian has for it.
    glibc() { dpkg-deb --field "$1" Static-Built-Using | grep -o 'glibc (= [^)]*)'; }
    if [[ -n $COUNTDOWN_ARCH_FETCHED ]]; then
        newest=$(apt-cache madison "libc6-dev:$COUNTDOWN_ARCH_LIBRARIES" | awk -F ' [|] ' '{ print $2 }' | sort -V | tail -n 1)
        [[ -n $newest ]] || fail "this machine's lists have no libc6-dev:$COUNTDOWN_ARCH_LIBRARIES: dpkg --add-architecture $COUNTDOWN_ARCH_LIBRARIES && apt-get update"
        for deb in "${debs[@]}"; do
            [[ $(glibc "$deb") == "glibc (= $newest)" ]] ||
                fail "$(basename "$deb") holds $(glibc "$deb"), but Debian's newest for $COUNTDOWN_ARCH_LIBRARIES is glibc (= $newest)"
        done
        echo "the newest C library Debian has for $COUNTDOWN_ARCH_LIBRARIES: glibc (= $newest)"
    elif [[ -n $COUNTDOWN_ARCH_LIBRARIES ]]; then
        native_deb=$(find "$(published_dir "$COUNTDOWN_NATIVE")" -name '*.deb' | head -n 1)
        [[ $(glibc "${debs[0]}") == "$(glibc "$native_deb")" ]] ||
            fail "${packages[0]} holds $(glibc "${debs[0]}"), but $(basename "$native_deb") holds $(glibc "$native_deb")"
        echo "the same C library as $(basename "$native_deb"): $(glibc "$native_deb")"
    fi
    # One run for all, as lintian's start costs more than its checks.
    lintian --fail-on error,warning "${debs[@]}" || fail "lintian finds faults in ${packages[*]}"
    echo "lintian passes ${packages[*]}"
    ;;
package-rejects)
    # The package with one file more than promised, or one fewer.
    fault=$1
    shift
    dpkg-deb --raw-extract "$published/$package" "$work/tree"
    case $fault in
    extra) install -D -m 644 /dev/null "$work/tree/usr/share/countdown/NOTES" ;;
    missing) rm "$work/tree/usr/share/man/man1/countdown.1.gz" ;;
    cross-glibc)
        # Named with the cross toolchain's own glibc, which the binary does not hold.
        sed -i 's/glibc (= [^)]*)/glibc (= 2.36-8)/' "$work/tree/DEBIAN/control"
        find "$work/tree" -exec touch -h -d "@$(release_time)" {} +
        dpkg-deb --root-owner-group --build "$work/tree" "$work/bad.deb" >/dev/null
        names_what_was_linked "$work/bad.deb" "$published/$name.buildinfo"
        ;;
    esac
    # Every entry dated the release's time again, so that only the file differs.
    find "$work/tree" -exec touch -h -d "@$(release_time)" {} +
    dpkg-deb --root-owner-group --build "$work/tree" "$work/bad.deb" >/dev/null
    matches_package "$work/bad.deb" "$@"
    ;;
versions)
    # versions <NEWS>: the version CMakeLists.txt states, NEWS's newest entry, the man page of the
    # archive and of each package, and each package's changelog: an entry for every release in
    # NEWS, in its order, the newest dated the release commit's time, the others their days.
    news=$(cmake -D "NEWS=$1" -P release/news.cmake 2>&1) || fail "NEWS cannot be read: $news"
    read -r newest day <<<"$news"
    [[ $newest == "$version" ]] || fail "the newest entry of $1 is $newest, not version $version"
    tar -xzf "$published/$name.tar.gz" -C "$work"
    pages=("$work/$name/share/man/man1/countdown.1")
    for one in "${packages[@]}"; do
        dpkg-deb --raw-extract "$published/$one" "$work/${one%.deb}"
        gzip -dc "$work/${one%.deb}/usr/share/man/man1/countdown.1.gz" >"$work/${one%.deb}.1"
        pages+=("$work/${one%.deb}.1")
    done
    for page in "${pages[@]}"; do
        grep -qx ".TH COUNTDOWN 1 $day \"countdown $version\" \"User Commands\"" "$page" ||
            fail "${page#"$work/"} is not dated $day for version $version: $(grep '^\.TH' "$page")"
    done
    rfc2822='%a, %d %b %Y %T +0000'
    while read -r one when; do
        if [[ $one == "$version" ]]; then
            when=$(release_time "$rfc2822")
        else
            when=$(LC_ALL=C date --utc -d "$when 00:00Z" "+$rfc2822")
        fi
        printf '%s-1|%s\n' "$one" "$when"
    done <<<"$news" >"$work/expected"
    for one in "${packages[@]}"; do
        changelog="$work/${one%.deb}/usr/share/doc/countdown/changelog.Debian.gz"
        dpkg-parsechangelog -l "$changelog" --all --format rfc822 |
            awk -F': ' '$1 == "Version" { v = $2 } $1 == "Date" { print v "|" $2 }' >"$work/${one%.deb}.entries"
        diff -u "$work/expected" "$work/${one%.deb}.entries" ||
            fail "$one's changelog does not have the releases of $1, in order, dated as they were made"
    done
    echo "version $version: NEWS's newest entry, of $day, the man pages, and the changelogs of ${packages[*]}:"
    cat "$work/expected"
    ;;
*) fail "no step $step_name" ;;
esac
