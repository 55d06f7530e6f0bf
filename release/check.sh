#!/bin/sh
# Checks a published release by building it again, from the root of a clone:
#   sh release/check.sh <folder>
# The work is check.cmake's. This gives it a temporary folder, removed afterwards even
# when interrupted, and turns its verdict into the exit status, which cmake -P cannot set before
# CMake 3.29: 0 identical, 1 different, 2 no verdict (the folder or this machine cannot be checked).
if ! command -v cmake >/dev/null; then
    echo "The release check needs CMake: install it (Debian: apt-get install cmake)." >&2
    exit 2
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/countdown-check.XXXXXX") || exit 2
trap 'rm -rf "$work"' EXIT
trap 'exit 2' HUP INT TERM
cmake -D "COUNTDOWN_CHECK_WORK=$work" -P "$(dirname "$0")/check.cmake" -- "$@"
verdict=$(cat "$work/verdict" 2>/dev/null)
case $verdict in
0 | 1) exit "$verdict" ;;
*) exit 2 ;;
esac
