#!/usr/bin/env bash
# developer.sh <step>: the developer builds beyond CI's own (whose tests are the gcc-dev ones):
# valgrind memcheck on CI's own countdown, and the clang-asan workflow in a fresh clone; and
# .ci/run's exit status and start.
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
    # .ci/run in a fresh clone, its package list and workflow stood in for: the list fails or is
    # empty as told, and the workflow exits as told and leaves a JUnit file of one check, passed,
    # failed or skipped as told. CI passes only what passed, by its status and by what the file
    # records, skips only what this machine cannot run, stops before the workflow without a list,
    # and takes down a killed run's mounts before clearing its folder.
    clone_tree "$work/countdown"
    mkdir "$work/bin"
    {
        echo '#!/bin/sh'
        # shellcheck disable=SC2016 # the stand-in's own variables
        printf '%s\n' 'if [ "$1" = --workflow ]; then' \
            '    mkdir -p out/ci && printf "%s\n" "$JUNIT" >out/ci/junit.xml && exit "$WORKFLOW_STATUS"' \
            'elif [ "$1 $2" = "-P ci/prerequisites.cmake" ] && [ -n "$LIST" ]; then' \
            '    [ "$LIST" = empty ] || { echo "CMake Error: a package list that fails" >&2; exit 1; }' \
            '    exit 0' \
            'fi'
        printf 'exec %q "$@"\n' "$(command -v cmake)"
    } >"$work/bin/cmake"
    chmod +x "$work/bin/cmake"
    # A JUnit file of one check, as ctest writes it: passed, failed, or skipped and why; or of none.
    junit() {
        local status=run element=
        case $1 in
        failed) status=fail element='<failure message=""/>' ;;
        skipped) status=notrun element='<skipped message="SKIP_RETURN_CODE=77"/>' ;;
        none)
            echo '<testsuite tests="0"></testsuite>'
            return
            ;;
        esac
        printf '<testsuite><testcase name="a-check" status="%s">%s<system-out>%s</system-out></testcase></testsuite>' \
            "$status" "$element" "${2:+SKIPPED: $2}"
    }
    chmod 755 "$work"
    ((EUID != 0)) || chown -R 65534:65534 "$work/countdown"
    # Where the machine check that .ci/run runs makes its folder, as either user.
    mkdir -m 1777 "$work/tmp"
    # Each: the package list, the workflow's status, how its one check ended and why it skipped,
    # who runs it (root; an ordinary user, 65534 where root runs the check; or either), .ci/run's
    # status. Runs it so, setting exited.
    runs() {
        local list=$1 status=$2 outcome=$3 why=$4 who=$5 as=()
        exited=0
        [[ $who != user ]] || ((EUID != 0)) || as=(as_nobody env HOME="$work")
        (cd "$work/countdown" && "${as[@]}" env PATH="$work/bin:$PATH" TMPDIR="$work/tmp" LIST="$list" \
            WORKFLOW_STATUS="$status" JUNIT="$(junit "$outcome" "$why")" bash .ci/run) >"$work/run.log" 2>&1 </dev/null ||
            exited=$?
    }
    not_run=()
    while IFS='|' read -r list status outcome why who expect; do
        what=${list:+its package list ${list/fail/failing}, }"its workflow exiting with $status"
        case $outcome in
        none) what+=", its JUnit file recording no check" ;;
        ?*) what+=", a check $outcome${why:+ ($why)}" ;;
        esac
        if [[ $who == root ]] && ((EUID != 0)); then
            not_run+=("$what")
            echo "as root, $what: not run, as it needs root"
            continue
        fi
        rm -rf "$work/countdown/out"
        runs "$list" "$status" "$outcome" "$why" "$who"
        ((exited == expect)) || {
            cat "$work/run.log"
            fail ".ci/run as $who, $what, exited with $exited, not $expect"
        }
        if [[ -n $list ]]; then
            [[ ! -e $work/countdown/out/ci/junit.xml ]] || fail ".ci/run as $who, $what, went on to the workflow"
            [[ $(tail -n 1 "$work/run.log") == *ci/prerequisites.cmake* ]] || {
                cat "$work/run.log"
                fail ".ci/run as $who, $what, does not end saying that ci/prerequisites.cmake gave no list"
            }
        fi
        echo "as $who, $what: .ci/run exits with $exited"
    done <<'EOF_CASES'
|0|||any|0
|3|||any|3
|0|failed||any|1
|3|failed||any|3
|0|none||any|1
|0|skipped|not root: running it in an empty root needs root|root|1
|0|skipped|not root: running it in an empty root needs root|user|0
|0|skipped|this machine cannot mount a loop device|any|0
|0|skipped|no such device|any|1
fail|0|||any|1
empty|0|||any|1
fail|0|||user|1
EOF_CASES
    # What a killed run left mounted in its work folder, read-only, is taken down before the next
    # run clears the folder, and stays whole.
    ((EUID == 0)) || skip "not root: .ci/run as root (${#not_run[@]} of the cases) and a killed run's mount need root"
    rm -rf "$work/countdown/out"
    leftover="$work/countdown/out/ci/ci/work/a-check/root"
    mkdir -p "$work/mounted" "$leftover"
    touch "$work/mounted/file"
    chmod -R a-w "$work/mounted"
    mount --bind "$work/mounted" "$leftover"
    runs '' 0 '' '' root
    if mountpoint -q "$leftover"; then
        umount "$leftover"
        fail ".ci/run left a killed run's mount in its work folder"
    fi
    [[ $(stat -c %A "$work/mounted/file" 2>/dev/null) == -r--r--r-- ]] ||
        fail ".ci/run cleared what a killed run had mounted in its work folder, not only its mount"
    ((exited == 0)) || {
        cat "$work/run.log"
        fail ".ci/run, with a killed run's mount in its work folder, exited with $exited"
    }
    chmod -R u+w "$work/mounted"
    echo "as root, with a killed run's mount in its work folder: .ci/run takes it down, and what was mounted stays"
    ;;
*) fail "no step $1" ;;
esac
