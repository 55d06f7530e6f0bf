#!/usr/bin/env bash
# developer.sh <step>: the developer builds beyond CI's own (whose tests are the gcc-dev ones):
# valgrind memcheck on CI's own countdown, and the clang-asan workflow in a fresh clone.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"

case $1 in
valgrind)
    memcheck=(valgrind -q --leak-check=full --error-exitcode=99)
    program="$COUNTDOWN_BINARY_DIR/countdown"
    "${memcheck[@]}" "$program" | same_bytes "$expected" -
    status=0
    "${memcheck[@]}" "$program" >/dev/full 2>"$work/valgrind.err" || status=$?
    cat "$work/valgrind.err"
    [[ $status -eq 1 ]] || fail "valgrind on a write error: status $status, expected 1"
    echo "clean under memcheck, with its output and on a write error"
    ;;
clang-asan)
    clone_tree "$work/countdown"
    cd "$work/countdown"
    quietly "$work/workflow.log" cmake --workflow --preset clang-asan
    tail -n 3 "$work/workflow.log"
    # The benchmark's own code, under the sanitizers; no timing is checked.
    quietly "$work/bench.log" out/clang-asan/bench/countdown_bench --benchmark_repetitions=1 \
        --benchmark_min_time=0.001 --benchmark_enable_random_interleaving=false
    echo "its benchmark runs clean under the sanitizers"
    ;;
*) fail "no step $1" ;;
esac
