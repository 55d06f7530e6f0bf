#!/usr/bin/env bash
# developer.sh <step>: the developer builds beyond CI's own (whose tests are the gcc-dev ones):
# valgrind memcheck on CI's own countdown, and the clang-asan workflow in a fresh clone; and
# .ci/run's exit status.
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
run-status)
    # .ci/run in a fresh clone, its workflow stood in for by one that exits as told and leaves
    # a JUnit file with one check skipped as told: CI passes only what passed, and skips only
    # what this machine cannot run.
    clone_tree "$work/countdown"
    mkdir "$work/bin"
    # shellcheck disable=SC2016 # the stand-in's own variables
    printf '#!/bin/sh\n[ "$1" != --workflow ] || { mkdir -p out/ci && printf "%%s\\n" "$JUNIT" >out/ci/junit.xml && exit "$WORKFLOW_STATUS"; }\nexec %q "$@"\n' \
        "$(command -v cmake)" >"$work/bin/cmake"
    chmod +x "$work/bin/cmake"
    junit() { printf '<testsuite><testcase name="a-check" status="%s">%s<system-out>SKIPPED: %s</system-out></testcase></testsuite>' "$@"; }
    chmod 755 "$work"
    chown -R 65534:65534 "$work/countdown"
    # Each: the workflow's status, whether a check skipped and why, who runs it, .ci/run's status.
    while IFS='|' read -r status skipped why who expect; do
        rm -rf "$work/countdown/out"
        exited=0 as=()
        [[ $who == root ]] || as=(as_nobody env HOME="$work")
        (cd "$work/countdown" && "${as[@]}" env PATH="$work/bin:$PATH" WORKFLOW_STATUS="$status" \
            JUNIT="$(junit "$skipped" "${skipped:+<skipped/>}" "$why")" bash .ci/run) >"$work/run.log" 2>&1 </dev/null ||
            exited=$?
        ((exited == expect)) || {
            cat "$work/run.log"
            fail ".ci/run as $who exited with $exited where its workflow exited with $status${skipped:+ and a check skipped: $why}"
        }
        echo "as $who, its workflow exiting with $status${skipped:+, a check skipped ($why)}: .ci/run exits with $exited"
    done <<'EOF_CASES'
0|||root|0
3|||root|3
0|notrun|not root: running it in an empty root needs root|root|1
0|notrun|not root: running it in an empty root needs root|nobody|0
0|notrun|this machine cannot mount a loop device|root|0
EOF_CASES
    ;;
*) fail "no step $1" ;;
esac
