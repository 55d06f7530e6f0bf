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
