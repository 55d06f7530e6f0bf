#!/usr/bin/env bash
# docs.sh <step> <argument>... <document>...: the fenced commands, the transcripts and the figures
# of the documents are what the checks run and what the program prints.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"

found=0
problem() {
    printf 'FAILED: %s\n' "$*" >&2
    found=1
}

# Each line of a ```sh block: "<file>:<line><TAB>$<TAB><command>", a trailing "  # comment" left
# out; "...<TAB>!<TAB><why>" for a block no check would read.
fenced_commands() {
    awk 'function unread(why) { print FILENAME ":" FNR "\t!\t" why }
        /^```/ { if (fence) fence = ""; else if ((fence = substr($0, 4)) == "") fence = "plain"
                 else if (fence !~ /^(sh|console)$/)
                     unread("a ```" fence " block, which no check reads: use ```sh for commands, ```console for a transcript")
                 next }
        fence == "plain" && /^\$ / { unread("a command in a plain block, which no check runs: use ```console") }
        fence == "sh" && NF { sub(/[ \t]+#[ \t].*$/, ""); sub(/[ \t]+$/, ""); print FILENAME ":" FNR "\t$\t" $0 }' "$@"
}

# Presets as "<kind> <name>", options and targets of the CI build tree, one a line.
presets() { (cd "$COUNTDOWN_SOURCE_DIR" && cmake --list-presets=all) |
    awk '/^Available [a-z]+ presets:$/ {kind = $2} /^  "/ {split($0, f, "\""); print kind, f[2]}'; }
options() { sed -n 's/^\([A-Za-z0-9_]*\):.*/\1/p' "$COUNTDOWN_BINARY_DIR/CMakeCache.txt"; }
targets() { cmake --build "$COUNTDOWN_BINARY_DIR" --target help |
    sed -n -e 's/^\([^ /:][^ :]*\): .*/\1/p' -e 's/^\.\.\. \([^ ]*\).*/\1/p'; }

# A command no check runs: every preset, option (-D<name>) and target it names must exist.
names_exist() {
    local where=$1 words word kind='' i
    read -ra words <<<"$2"
    for ((i = 0; i < ${#words[@]}; i++)); do
        word=${words[i]}
        case $word in
        cmake) kind=configure ;;
        ctest) kind='test' ;;
        cpack) kind=package ;;
        --build | --workflow) kind=${word#--} ;;
        --preset | --target | -t | -D) words[i + 1]="$word=${words[i + 1]:-}" ;;
        esac
        case $word in
        --preset=*) grep -qxF "$kind ${word#*=}" <<<"$all_presets" ||
            problem "$where: no $kind preset '${word#*=}' (cmake --list-presets=all)" ;;
        --target=* | -t=*) grep -qxF "${word#*=}" <<<"$all_targets" ||
            problem "$where: no target '${word#*=}' in $COUNTDOWN_BINARY_DIR" ;;
        -D?*) word=${word#-D} word=${word#=} word=${word%%[:=]*}
            grep -qxF "$word" <<<"$all_options" || problem "$where: no option '$word' in $COUNTDOWN_BINARY_DIR/CMakeCache.txt" ;;
        esac
    done
}

# commands <registry of commands run> <registry of commands not run> <document>...
commands() {
    local -A run=() not_run=() seen=()
    local command what where kind
    while IFS=$'\t' read -r command what; do run[$command]=$what; done <"$1"
    while IFS=$'\t' read -r command what; do not_run[$command]=$what; done <"$2"
    shift 2
    all_presets=$(presets) all_options=$(options) all_targets=$(targets)
    while IFS=$'\t' read -r where kind command; do
        [[ $kind == \$ ]] || { problem "$where: $command"; continue; }
        seen[$command]=1
        if [[ ${run[$command]+x} && ${not_run[$command]+x} ]]; then
            problem "$where: $command is run by ${run[$command]}, yet listed as not run"
        elif [[ ${run[$command]+x} ]]; then
            echo "$where: run by ${run[$command]}: $command"
        elif [[ ${not_run[$command]+x} ]]; then
            echo "$where: not run, ${not_run[$command]}: $command"
            names_exist "$where" "$command"
        else
            problem "$where: no check runs '$command': add it to DOCUMENTS of the check that runs" \
                "it as written, or to countdown_not_run() in ci/docs.cmake with the reason"
        fi
    done < <(fenced_commands "$@")
    for command in "${!not_run[@]}"; do
        [[ ${seen[$command]+x} ]] || problem "listed as not run, but in no document: $command"
    done
    for command in "${!run[@]}"; do
        grep -qF -- "$command" "$@" || problem "${run[$command]} runs '$command', which no document gives"
    done
    return "$found"
}

# Each transcript line: "<file>:<line><TAB>$<TAB><command>", "...<TAB>><TAB><output line>", and
# "...<TAB>." where a block ends: ```console blocks in Markdown, .EX blocks in a man page.
transcript_lines() {
    case $1 in
    *.md) awk '/^```console$/ {block = 1; next} block && /^```$/ {block = 0; print FILENAME ":" FNR "\t."}
        block { print FILENAME ":" FNR "\t" (/^\$ / ? "$\t" substr($0, 3) : ">\t" $0) }' "$1" ;;
    # Requests inside an example are skipped; the escapes an example needs are read, and a line
    # with any other is marked "!".
    *) awk '/^\.EX/ {block = 1; next} block && /^\.EE/ {block = 0; print FILENAME ":" FNR "\t."; next}
        block && !/^\./ { s = $0; out = ""
            while ((i = index(s, "\\")) > 0) {
                c = substr(s, i + 1, 1)
                out = out substr(s, 1, i - 1) (c == "&" ? "" : c == "-" ? "-" : c == " " ? " " : \
                    c == "e" || c == "\\" ? "\\" : "\001")
                s = substr(s, i + 2)
            }
            out = out s
            print FILENAME ":" FNR "\t" (index(out, "\001") ? "!\t" $0 : out ~ /^\$ / ? "$\t" substr(out, 3) : ">\t" out) }' "$1" ;;
    esac
}

# transcripts <folder to run in, or - for one of its own> <folder put first on PATH, or ->
# <document>...: the commands of a transcript run in one shell, and what each writes, both streams
# as a terminal shows them, compared byte for byte with the lines under it.
transcripts() {
    local dir=$1 path=$2 where kind text n=0 first=1 script="$work/block.sh" blocks=0
    local -a at=() command=()
    shift 2
    if [[ $path == - ]]; then path=''; else path="$(cd "$path" && pwd):"; fi
    [[ $dir != - ]] || { dir=$work/run && mkdir "$dir"; }
    [[ -d $dir ]] || fail "no folder $dir to run the transcripts in"
    : >"$script"
    while IFS=$'\t' read -r where kind text; do
        case $kind in
        \$) n=$((n + 1)) at[n]=$where command[n]=$text
            printf '{ %s\n} >%q 2>&1\n' "$text" "$work/got.$n" >>"$script"
            : >"$work/shown.$n" ;;
        \>) ((n >= first)) || problem "$where: output with no command above it"
            printf '%s\n' "$text" >>"$work/shown.$n" ;;
        !) problem "$where: cannot read this roff: $text" ;;
        .) blocks=$((blocks + 1))
            ((n >= first)) || problem "$where: a transcript without a command"
            (cd "$dir" && PATH="$path$PATH" bash "$script") </dev/null || true
            for ((; first <= n; first++)); do
                if cmp -s "$work/shown.$first" "$work/got.$first"; then
                    echo "${at[first]}: \$ ${command[first]}: as shown, $(wc -c <"$work/got.$first") bytes"
                else
                    problem "${at[first]}: \$ ${command[first]} writes other than the transcript shows" \
                        "(- shown, + written, \$ marks each line's end):"
                    diff -u <(sed -n l "$work/shown.$first") <(sed -n l "$work/got.$first") | tail -n +3 >&2
                fi
            done
            : >"$script" ;;
        esac
    done < <(for document; do transcript_lines "$document"; done)
    echo "$blocks transcripts in $*"
    return "$found"
}

# figures <document>...: every count of lines or bytes given, in digits or words, is the expected
# output's.
figures() {
    perl -e '
        $| = 1;
        my ($lines, $bytes, @documents) = @ARGV;
        my @units = qw(zero one two three four five six seven eight nine ten eleven twelve thirteen
                       fourteen fifteen sixteen seventeen eighteen nineteen);
        my @tens = qw(_ _ twenty thirty forty fifty sixty seventy eighty ninety);
        my %value;
        @value{@units} = 0 .. 19;
        for my $t (2 .. 9) {
            $value{$tens[$t]} = 10 * $t;
            $value{"$tens[$t]-$units[$_]"} = 10 * $t + $_ for 1 .. 9;
        }
        my $words = join "|", sort { length $b <=> length $a } keys %value;
        my $status = 0;
        for my $file (@documents) {
            open my $in, "<", $file or die "cannot read $file: $!\n";
            my $text = do { local $/; <$in> };
            # "44 bytes", and as an adjective, "a 44-byte output".
            while ($text =~ /\b([0-9]+|$words)(?:\s+(lines|bytes)|-(line|byte))\b/gi) {
                my ($figure, $unit, $line) = ($1, lc($2 // "$3s"), 1 + (substr($text, 0, $-[0]) =~ tr/\n//));
                my $given = $figure =~ /^[0-9]+$/ ? $figure : $value{lc $figure};
                my $real = $unit eq "lines" ? $lines : $bytes;
                if ($given == $real) {
                    print "$file:$line: \"$figure $unit\", as the output has\n";
                } else {
                    print STDERR "FAILED: $file:$line: \"$figure $unit\", but the output has $real $unit\n";
                    $status = 1;
                }
            }
        }
        exit $status;
    ' "$(wc -l <"$expected")" "$(wc -c <"$expected")" "$@"
}

# patched <file> <patch> <step> <argument>...: the step given a copy of the file with a fault
# planted as a reviewer would, by the patch, as its last argument.
patched() {
    local copy
    copy="$work/$(basename "$1")"
    patch -s --no-backup-if-mismatch -r - -o "$copy" "$1" "$2" || fail "$2 no longer applies to $1: make it again"
    "$3" "${@:4}" "$copy"
}

case $1 in
commands | transcripts | figures | patched) "$@" ;;
*) fail "no step $1" ;;
esac
