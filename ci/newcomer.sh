#!/usr/bin/env bash
# newcomer.sh <step> [<command>]: the README's commands, as written, in a fresh clone.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"

clone=$COUNTDOWN_CI_NEWCOMER
case $1 in
build)
    # The run command: its output ends with the countdown; the program is static on this machine.
    clone_tree "$clone"
    (cd "$clone" && bash -c "$2") >"$work/run.out" 2>&1 || {
        cat "$work/run.out"
        fail "$2"
    }
    tail -c "$(wc -c <"$expected")" "$work/run.out" | same_bytes "$expected" -
    is_static "$clone/build/countdown"
    echo "$2: built, static, and it printed the countdown"
    ;;
tests)
    ctest --test-dir "$clone/build" --no-tests=error --output-on-failure >"$work/ctest.out" || {
        cat "$work/ctest.out"
        fail "the plain build's tests failed"
    }
    tail -n 3 "$work/ctest.out"
    ;;
install)
    # Staged, so that the command runs as written without touching this machine: exactly the
    # files the README promises, under the prefix it names.
    (cd "$clone" && DESTDIR="$work/stage" bash -c "$2") >"$work/install.log" 2>&1 || {
        cat "$work/install.log"
        fail "$2"
    }
    prefix=${2##* }
    (cd "$work/stage$prefix" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) >"$work/installed"
    { printf '%s\n' "${@:3}"; grep -E '^share/doc/countdown/[^/]+$' "$work/installed"; } | LC_ALL=C sort -u |
        diff -u - "$work/installed" ||
        fail "the install put other files in place than the README promises"
    prints_countdown "$work/stage$prefix/bin/countdown" "the installed program"
    echo "installed under $prefix: $(tr '\n' ' ' <"$work/installed")"
    ;;
environment-rejects)
    # An object that reads a variable before main runs.
    printf '#include <cstdlib>\nconst char* start = std::getenv("START");\n' | g++ -x c++ -c - -o "$work/getenv.o"
    reads_no_environment "$work/getenv.o"
    ;;
*) fail "no step $1" ;;
esac
