#!/usr/bin/env bash
# documented.sh <command>...: HACKING's commands for finding one's way in the suite, run as
# written in the tree of the run in progress, which the ci preset configured.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"

for command in "$@"; do
    step "$command"
    bash -c "$command" >"$work/out" 2>&1 || {
        cat "$work/out"
        fail "$command"
    }
    tail -n 3 "$work/out"
done
