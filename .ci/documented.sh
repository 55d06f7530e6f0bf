#!/usr/bin/env bash
# documented.sh <command>...: documented commands that only read, run as written where a
# contributor runs them, in the checkout.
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
