#!/usr/bin/env bash
# documented.sh <command>...: HACKING's commands for finding one's way in the suite, run as
# written in a fresh clone configured with the ci preset, not in the tree of the run in progress.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"

clone_tree "$work/countdown"
cd "$work/countdown"
quietly "$work/configure.log" cmake --preset ci
for command in "$@"; do
    step "$command"
    bash -c "$command" >"$work/out" 2>&1 || {
        cat "$work/out"
        fail "$command"
    }
    tail -n 3 "$work/out"
done
