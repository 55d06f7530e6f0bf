#!/usr/bin/env bash
# docs.sh [patched <file> <patch>] <step> <argument>...: a step of docs.py, run by Debian's python3
# with the project's facts. Patched, the step is given as its last argument a copy of the file with
# a fault planted as a reviewer would, by the patch.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"

/usr/bin/python3 -c 'import markdown_it' 2>/dev/null ||
    fail "the docs checks read Markdown with markdown-it: apt-get install python3-markdown-it"
command -v mandoc >/dev/null || fail "the man page's checks read it with mandoc: apt-get install mandoc"
command -v groff >/dev/null || fail "the man page's checks run groff: apt-get install groff-base"
if [[ ${1:-} == patched ]]; then
    copy="$work/$(basename "$2")"
    patch -s --no-backup-if-mismatch -r - -o "$copy" "$2" "$3" || fail "$3 no longer applies to $2: make it again"
    set -- "${@:4}" "$copy"
fi
# As any user but root, the README's clone is not made, as its fixture's Debian root skips: the
# transcripts then run in a clone of their own, built by the README's command.
if [[ ${1:-} == transcripts && $2 != - && ! -d $2 ]] && ((EUID != 0)) && [[ -n ${COUNTDOWN_README_RUN:-} ]]; then
    clone_tree "$work/countdown"
    (cd "$work/countdown" && bash -c "$COUNTDOWN_README_RUN") >"$work/readme.log" 2>&1 || {
        cat "$work/readme.log"
        fail "the README's command failed in a clone of the transcripts' own: $COUNTDOWN_README_RUN"
    }
    echo "no README's clone at $2 (its fixture needs root): the transcripts run in $work/countdown, built by $COUNTDOWN_README_RUN"
    set -- "$1" "$work/countdown" "${@:3}"
fi
COUNTDOWN_WORK=$work exec /usr/bin/python3 "$(dirname "$0")/docs.py" "$@"
