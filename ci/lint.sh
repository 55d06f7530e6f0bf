#!/usr/bin/env bash
# lint.sh <tool> [<argument>...]: clang-format with the pinned LLVM over the files given, or every
# tracked source; shellcheck over every shell script; checkbashisms over those for /bin/sh; the
# lint preset's build, as documented, in a fresh clone.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"

tool=$1
shift
files=("$@")
if ((${#files[@]} == 0)); then
    # Tracked, or new and not ignored, as the snapshot takes them.
    mapfile -d '' files < <(git ls-files -z --cached --others --exclude-standard '*.cpp' '*.h' |
        while IFS= read -r -d '' f; do [[ -f $f ]] && printf '%s\0' "$f"; done)
fi
# Every shell script of the checkout given: by name, or by its first line.
shellchecked() {
    local scripts found
    mapfile -t scripts < <(cd "$1" && git ls-files --cached --others --exclude-standard | while read -r f; do
        [[ -f $f ]] || continue
        [[ $f == *.sh || $(head -n 1 "$f" 2>/dev/null) =~ ^#!.*(ba)?sh ]] && printf '%s\n' "$f"
    done)
    echo "${scripts[*]}"
    found=$(cd "$1" && shellcheck --format=gcc "${scripts[@]}") || {
        printf '%s\n' "$found"
        fail "shellcheck finds $(grep -o '\[SC[0-9]*\]' <<<"$found" | sort -u | tr '\n' ' ')"
    }
}
# Every script of the checkout given that is for /bin/sh, known by its first line.
posix_checked() {
    local scripts found
    mapfile -t scripts < <(cd "$1" && git ls-files --cached --others --exclude-standard | while read -r f; do
        [[ -f $f && $(head -n 1 "$f" 2>/dev/null) == '#!/bin/sh'* ]] && printf '%s\n' "$f"
    done)
    ((${#scripts[@]} > 0)) || fail "no script for /bin/sh in $1"
    echo "${scripts[*]}"
    found=$(cd "$1" && checkbashisms --posix --force "${scripts[@]}" 2>&1) || {
        printf '%s\n' "$found"
        fail "checkbashisms finds what POSIX sh lacks"
    }
}
case $tool in
build)
    clone_tree "$work/countdown"
    (cd "$work/countdown" && bash -c "$1") >"$work/build.log" 2>&1 || {
        cat "$work/build.log"
        fail "$1 finds faults"
    }
    ;;
format) "clang-format-$llvm" --dry-run --Werror "${files[@]}" 2>&1 || fail "code should be clang-formatted" ;;
shellcheck) shellchecked . ;;
shellcheck-rejects)
    # A checkout whose one script, known by its first line, quotes nothing.
    git init -q "$work/checkout"
    { echo '#!/usr/bin/env bash'; cat ci/known-bad/shellcheck.sh.in; } >"$work/checkout/script"
    shellchecked "$work/checkout"
    ;;
checkbashisms) posix_checked . ;;
checkbashisms-rejects)
    # A checkout whose one script for /bin/sh tests with bash's [[.
    git init -q "$work/checkout"
    { echo '#!/bin/sh'; cat ci/known-bad/checkbashisms.sh.in; } >"$work/checkout/script"
    posix_checked "$work/checkout"
    ;;
*) fail "no tool $tool" ;;
esac
echo "$tool: no findings"
