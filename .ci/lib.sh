# Helpers for the checks beside this file; each check sources it first.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

# One LLVM version for every clang tool, so lint verdicts do not change with the machine.
llvm=19
version=$(sed -n 's/^project(countdown VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
release_date=$(sed -n 's/^set(COUNTDOWN_RELEASE_DATE \([0-9-]*\))$/\1/p' CMakeLists.txt)

step() { printf '\n== %s\n' "$*"; }
fail() {
    printf 'FAILED: %s\n' "$*" >&2
    exit 1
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
is_static() {
    local headers dynamic
    headers=$(readelf -lW "$1") && dynamic=$(readelf -dW "$1") || fail "readelf cannot read $1"
    [[ $headers != *INTERP* && $dynamic != *'(NEEDED)'* ]]
}
is_stripped() { [[ $(readelf -SW "$1") != *.symtab* ]]; }
# The suites every test run must hold, whatever else it holds.
expected_suites='Arguments/CountDownTest
EntryPoint
Failures/ReportsWriteErrors
Inputs/IgnoresItsInputs
Process
Reasons/EntryPointWriteError'
# Checks that ctest in the build tree given runs every suite, and each test with a timeout, so
# that a test that never stops fails in seconds there too.
runs_every_suite() {
    local listing untimed suites
    listing=$(ctest --test-dir "$1" --show-only=json-v1) || fail "ctest cannot list the tests in $1"
    # A timeout of 0 is none at all.
    untimed=$(jq -r '.tests[] | select(all(.properties[]?; .name != "TIMEOUT" or .value <= 0 or .value > 60))
        | .name' <<<"$listing")
    [[ -z $untimed ]] || fail "$(wc -l <<<"$untimed") tests in $1 have no timeout of 60 s or less, such as $(head -n 1 <<<"$untimed")"
    suites=$(jq -r '.tests[].name | sub("[.].*"; "")' <<<"$listing" | sort -u)
    diff -u <(echo "$expected_suites") <(echo "$suites") || fail "$1 runs other suites than expected"
}
# Checks that the build tree given is a Release build whose countdown is compiled with -O2 or more.
is_optimised() {
    local type command level
    type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$1/CMakeCache.txt")
    [[ $type == Release ]] || fail "$1 is a '$type' build, not Release"
    command=$(jq -r '.[] | select(.command | test(" -o CMakeFiles/countdown[.]dir/main[.]cpp[.]o ")) | .command' \
        "$1/compile_commands.json") || fail "$1 has no compile commands"
    [[ -n $command ]] || fail "$1 has no compile command for countdown's main.cpp"
    # The last -O on the line is the one the compiler takes.
    level=$(tr ' ' '\n' <<<"$command" | sed -n 's/^-O//p' | tail -n 1)
    [[ $level =~ ^[2-9]$|^fast$ ]] || fail "countdown in $1 is compiled with -O$level, not -O2 or more"
}
# Checks that an object file refers to nothing that reads or changes the environment: the test
# that takes the environment away runs only once the program's static initialisers have run.
reads_no_environment() {
    local found
    found=$(nm -u "$1" | awk '{print $NF}' | grep -E '^((secure_)?getenv|_?_?environ|(set|unset|put|clear)env)$') || true
    [[ -z $found ]] || {
        echo "$1 refers to: $found"
        return 1
    }
}
# A release archive's entries, in its order: mode, owner, date and name.
archive_listing() { TZ=UTC LC_ALL=C tar --numeric-owner --full-time -tvzf "$1" | awk '{print $1, $2, $4, $5, $6}'; }
# Compares a listing with the one every release archive has, under the top folder given.
matches_listing() {
    local d="0/0 $release_date 00:00:00 $1"
    diff -u - "$2" <<EOF_LIST
drwxr-xr-x $d/
drwxr-xr-x $d/bin/
-rwxr-xr-x $d/bin/countdown
drwxr-xr-x $d/share/
drwxr-xr-x $d/share/doc/
drwxr-xr-x $d/share/doc/countdown/
-rw-r--r-- $d/share/doc/countdown/LICENSE
-rw-r--r-- $d/share/doc/countdown/README.md
drwxr-xr-x $d/share/man/
drwxr-xr-x $d/share/man/man1/
-rw-r--r-- $d/share/man/man1/countdown.1
EOF_LIST
}
# Shows a guard an input it must reject (the few lines in .ci/known-bad, or a file made on the
# spot), so that a guard weakened to let everything pass, or a tool that stopped checking, fails.
# Run it on the same function or command as the real check.
rejects() {
    local what=$1 log
    shift
    log=$(mktemp "$work/rejected.XXXXXX")
    if ("$@") >"$log" 2>&1; then
        cat "$log"
        fail "$what passed a known-bad input: $*"
    fi
    echo "$what rejects a known-bad input, as it must: $(grep -m1 . "$log" || echo "(silently)")"
}
# Checks that a program prints the countdown exactly; the rest of the arguments say where it ran.
prints_countdown() {
    local program=$1
    shift
    "$program" | cmp -s "$work/expected" - || fail "$* printed something other than the countdown"
}

[[ -n $version && -n $release_date ]] || fail "CMakeLists.txt gives no version or release date"

# A folder of the check's own, removed when it ends.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%s\n' 10 9 8 7 6 5 4 3 2 1 0 'Reached the bottom! ' >"$work/expected"
