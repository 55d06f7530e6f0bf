# shellcheck shell=bash disable=SC2034 # the checks that source this use its variables
# Helpers for CI's checks, which ctest runs with the project's facts in the environment (see
# countdown_check in CMakeLists.txt beside this file). Sourced first by every check.
set -euo pipefail
: "${COUNTDOWN_CHECK:?run by ctest: ctest --preset ci -R <check>}"
cd "$COUNTDOWN_SOURCE_DIR"
version=$COUNTDOWN_VERSION
release_date=$COUNTDOWN_RELEASE_DATE
expected=$COUNTDOWN_EXPECTED_OUTPUT
llvm=$COUNTDOWN_LLVM
ci_work=$COUNTDOWN_CI_WORK
tree="$ci_work/tree" # the snapshot of the working tree
python=/usr/bin/python3 # Debian's, with its python3-debian and python3-markdown-it
# Where pack-<arch> packs, and publishes what it packed; an archive's name.
packed_clone() { printf '%s\n' "$ci_work/release-$1-pack/shared [1] ^x/countdown"; }
published_dir() { printf '%s\n' "$ci_work/published/$1"; }
# Where make-release makes a release with release/make.sh, and make-next the next one beside it.
made_release() { printf '%s\n' "$ci_work/make-release/release"; }
made_next() { printf '%s\n' "$ci_work/make-next/release"; }
archive_name() { printf '%s-%s\n' "$COUNTDOWN_ARCHIVE_STEM" "$1"; }
# A Debian package beside it, by Debian's name of the architecture.
package_name() { printf 'countdown_%s_%s.deb\n' "$COUNTDOWN_DEBIAN_VERSION" "$1"; }
# The architecture a check was given (ARCH in its registration): its row of the table, with its
# Debian names and their packages, the first as package.
if [[ -n ${COUNTDOWN_ARCH:-} ]]; then
    arch=$COUNTDOWN_ARCH preset=$COUNTDOWN_ARCH_PRESET machine=$COUNTDOWN_ARCH_MACHINE
    name=$(archive_name "$arch")
    published=$(published_dir "$arch")
    read -ra debians <<<"$COUNTDOWN_ARCH_DEBIAN"
    packages=()
    for one in "${debians[@]}"; do packages+=("$(package_name "$one")"); done
    package=${packages[0]}
fi
mkdir -p "$TMPDIR"
# A folder of the check's own. A fixture's is kept for the checks that need what it made, until
# the run ends; another's goes once the check has passed, and stays to be looked at if it failed.
work="$ci_work/$COUNTDOWN_CHECK"
# What a killed run of the check left mounted there (a timeout's SIGKILL skips its traps), deepest
# first; /proc/mounts writes a blank as \040.
awk -v under="$(realpath -m "$work")/" '{gsub(/\\040/, " ", $2)} index($2, under) == 1 {print $2}' /proc/mounts | sort -r |
    while read -r mount; do umount -l "$mount" 2>/dev/null || true; done
rm -rf "$work"
mkdir -p "$work"
leave() {
    local status=${1:-$?}
    if ((status == 0)) && [[ -z ${COUNTDOWN_FIXTURE:-} ]]; then
        chmod -R u+w "$work" 2>/dev/null || true
        rm -rf --one-file-system "$work"
    fi
    exit "$status"
}
trap leave EXIT

step() { printf '\n== %s\n' "$*"; }
fail() {
    printf 'FAILED: %s\n' "$*" >&2
    exit 1
}
# Skips the check, saying why. .ci/run fails any skip but one whose reason begins "this machine
# cannot" (a kernel feature or device it lacks), or, where it is not run as root, "not root:".
skip() {
    printf 'SKIPPED: %s\n' "$*"
    exit 77
}
# Runs a command with its output kept in a log, shown only if it fails.
quietly() {
    local log=$1
    shift
    "$@" >"$log" 2>&1 || {
        cat "$log"
        fail "$*"
    }
}
clone_tree() { git clone -q "$tree" "$1"; }
# Packs the clone given with the architecture's preset, without the tests: only its bytes are
# asked for. Extra arguments go to cpack.
packs() {
    (cd "$1" && cmake --preset "$preset" -DCOUNTDOWN_TESTS=OFF && cmake --build --preset "$preset" &&
        cpack --preset "$preset" "${@:2}")
}
# The emulator a build tree runs its programs under, or nothing for a native one.
emulator_of() { cmake -N -LA "$1" | sed -n 's/^COUNTDOWN_EMULATOR_PROGRAM:[A-Z]*=//p'; }
# A copy of a file with one byte changed, whatever it held.
flip_byte() {
    local byte
    chmod u+w "$1"
    byte=$(od -An -tu1 -j100 -N1 "$1")
    [[ -n $byte ]] || fail "$1 has no byte at offset 100 to change"
    printf '%b' "\\0$(printf %o $((byte ^ 1)))" | dd of="$1" bs=1 seek=100 conv=notrunc status=none
}
# Runs a command as user 65534, an ordinary user with no home, from where root runs the checks.
as_nobody() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
# Checks that a program prints the countdown exactly; the rest of the arguments say where it ran.
prints_countdown() {
    local program=$1
    shift
    "$program" | cmp -s "$expected" - || fail "$* printed something other than the countdown"
}
is_static() {
    local headers dynamic
    headers=$(readelf -lW "$1") || fail "readelf cannot read $1"
    dynamic=$(readelf -dW "$1") || fail "readelf cannot read $1"
    [[ $headers != *INTERP* && $dynamic != *'(NEEDED)'* ]] || fail "$1 is not static"
}
is_stripped() { [[ $(readelf -SW "$1") != *.symtab* ]] || fail "$1 is not stripped"; }
# Built here for the guards to reject: dynamic, with its symbols.
dynamic_program() {
    printf 'int main() { return 0; }\n' | g++ -x c++ - -o "$1"
}

# The project's own tests in a build tree (not CI's checks), as ctest lists them.
project_tests() {
    ctest --test-dir "$1" --show-only=json-v1 |
        jq '[.tests[] | select(all(.properties[]?; .name != "LABELS" or (.value | index("ci") | not)))]'
}
# Compares what ctest runs in a tree with what its test program defines: every test it lists is
# run, each with the project's one timeout, and every tests/*_test.cpp that git tracks defines one.
# Arguments: ctest's list (project_tests), the program's own (--gtest_output=json), the sources.
runs_every_test() {
    local untimed missing source
    untimed=$(jq -r --argjson t "$COUNTDOWN_TEST_TIMEOUT" \
        '.[] | select(all(.properties[]?; .name != "TIMEOUT" or .value != $t)) | .name' "$1")
    [[ -z $untimed ]] || fail "these tests lack the ${COUNTDOWN_TEST_TIMEOUT} s timeout: $untimed"
    missing=$(LC_ALL=C comm -23 <(jq -r '.testsuites[] | .name as $s | .testsuite[] | "\($s).\(.name)"' "$2" | LC_ALL=C sort) \
        <(jq -r '.[].name' "$1" | LC_ALL=C sort))
    [[ -z $missing ]] || fail "ctest does not run these tests: $missing"
    while read -r source; do
        jq -e --arg file "$3/$source" 'any(.testsuites[].testsuite[]; .file == $file)' "$2" >/dev/null ||
            fail "$source defines no test that the build runs"
    done < <(git -C "$3" ls-files 'tests/*_test.cpp')
    echo "ctest runs all $(jq length "$1") tests, each with a ${COUNTDOWN_TEST_TIMEOUT} s timeout," \
        "from every test source"
}
# Lists a tree's tests both ways, in $work, for runs_every_test.
list_tests() {
    local command
    project_tests "$1" >"$work/ctest.json"
    [[ $(jq length "$work/ctest.json") -gt 0 ]] || fail "ctest lists no tests in $1"
    # The test program's command line, under the emulator if there is one, without its filter.
    mapfile -t command < <(jq -r '.[0].command[] | select(startswith("--gtest") | not)' "$work/ctest.json")
    "${command[@]}" --gtest_list_tests "--gtest_output=json:$work/gtest.json" >/dev/null ||
        fail "${command[*]} cannot list its tests"
}
# Each test that skipped in a tree's last ctest run, and why: "name<TAB>reason", read from the
# JUnit file the test presets write.
skipped_tests() {
    "$python" - "$1" <<'EOF_PY'
import sys, xml.etree.ElementTree as tree
for case in tree.parse(sys.argv[1]).iter("testcase"):
    if case.find("skipped") is not None:
        out = (case.findtext("system-out") or "").splitlines()
        why = [out[i + 1] for i, line in enumerate(out[:-1]) if line.endswith(": Skipped")]
        print(f"{case.get('name')}\t{why[0] if why else 'no reason given'}")
EOF_PY
}

same_bytes() { cmp "$1" "$2" || fail "$2 differs from $1"; }
is_machine() {
    local found
    found=$(readelf -hW "$1" | sed -n 's/^ *Machine: *//p')
    [[ $found == "$2" ]] || fail "$1 is for '$found', not '$2'"
}
# A Release tree whose countdown is compiled with -O2 or more.
is_optimised() {
    local type command level
    type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$1/CMakeCache.txt")
    [[ $type == Release ]] || fail "$1 is a '$type' build, not Release"
    command=$(jq -r '.[] | select(.file | endswith("/main.cpp")) | select(.output // .command | test("countdown[.]dir")) | .command' \
        "$1/compile_commands.json") || fail "$1 has no compile commands"
    [[ -n $command ]] || fail "$1 has no compile command for countdown's main.cpp"
    # The last -O on the line is the one the compiler takes.
    level=$(tr ' ' '\n' <<<"$command" | sed -n 's/^-O//p' | tail -n 1)
    [[ $level =~ ^[2-9]$|^fast$ ]] || fail "countdown in $1 is compiled with -O$level, not -O2 or more"
}
# An object that refers to nothing that reads or changes the environment: the test that takes the
# environment away runs only once the program's static initialisers have run.
reads_no_environment() {
    local found
    found=$(nm -u "$1" | awk '{print $NF}' | grep -E '^((secure_)?getenv|_?_?environ|(set|unset|put|clear)env)$') || true
    [[ -z $found ]] || fail "$1 refers to the environment: $found"
}
