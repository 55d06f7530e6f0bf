#!/usr/bin/env bash
# lint.sh <tool> [<file>...]: formatting and static analysis with the pinned LLVM, over the files
# given, or every tracked source.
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
# With the compile commands of the clang build, whose flags clang-tidy understands; the project's
# own headers are checked within each file that includes them.
tidy() {
    local out
    out=$("clang-tidy-$llvm" --quiet -p "$ci_work/tidy-tree" --header-filter="^$COUNTDOWN_SOURCE_DIR/.*[.]h\$" \
        "$@" 2>&1) || {
        # Without the count of warnings in system headers, which is noise.
        grep -Ev '^[0-9]+ warnings? generated\.$' <<<"$out"
        fail "clang-tidy finds faults in $*"
    }
}
# Every shell script of the checkout given: by name, or by its first line.
shellchecked() {
    local scripts
    mapfile -t scripts < <(cd "$1" && git ls-files --cached --others --exclude-standard | while read -r f; do
        [[ -f $f ]] || continue
        [[ $f == *.sh || $(head -n 1 "$f" 2>/dev/null) =~ ^#!.*(ba)?sh ]] && printf '%s\n' "$f"
    done)
    echo "${scripts[*]}"
    (cd "$1" && shellcheck "${scripts[@]}")
}
case $tool in
format) "clang-format-$llvm" --dry-run --Werror "${files[@]}" ;;
cppcheck)
    cppcheck --enable=warning,style,performance,portability --error-exitcode=1 --inline-suppr \
        --std=c++17 --language=c++ --library=googletest --library=posix --quiet "${files[@]}"
    ;;
tidy) tidy "${files[@]}" ;;
tidy-tree) quietly "$work/configure.log" cmake --preset clang-asan -B "$ci_work/tidy-tree" ;;
shellcheck-rejects)
    # A checkout whose one script, known by its first line, quotes nothing.
    git init -q "$work/checkout"
    { echo '#!/usr/bin/env bash'; cat ci/known-bad/shellcheck.sh.in; } >"$work/checkout/script"
    shellchecked "$work/checkout"
    ;;
tidy-rejects)
    # Beside a copy of the project's configuration, where clang-tidy looks for it.
    cp .clang-tidy "$work/"
    cp ci/known-bad/tidy.cpp.in "$work/tidy.cpp"
    tidy "$work/tidy.cpp"
    ;;
shellcheck) shellchecked . ;;
*) fail "no tool $tool" ;;
esac
echo "$tool: no findings"
