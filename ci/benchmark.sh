#!/usr/bin/env bash
# benchmark.sh <command>: HACKING.md's benchmark command, as written, in a fresh clone: its
# summary adds up, its floors are static, and it fails when it cannot measure. No timing is
# checked.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"

command=$1
clone_tree "$work/countdown"
cd "$work/countdown"
step "$command"
bash -euo pipefail -c "$command" >"$work/documented.out" 2>&1 </dev/null || {
    cat "$work/documented.out"
    fail "the benchmark command HACKING.md gives failed"
}
median=$(grep '^median: ' "$work/documented.out") || {
    cat "$work/documented.out"
    fail "the benchmark printed no summary line"
}
echo "$median"

step "each ratio is countdown's time over the floor's, as printed; both floors are static"
# Each printed figure is rounded: times to 0.1 us, ratios to 0.001.
LC_ALL=C awk -F', ' '
function bad(why) { print "FAILED: " why ": " $0 > "/dev/stderr"; failed = 1; exit 1 }
{
    if (NF != 3 || $1 !~ /^median: countdown [0-9]+\.[0-9] us$/) bad("not countdown and two floors")
    split($1, first, " ")
    t0 = first[3]
    for (i = 2; i <= NF; i++) {
        if ($i !~ / [0-9]+\.[0-9] us \([0-9]+\.[0-9]+x\)$/) bad("not a time and a ratio: " $i)
        n = split($i, word, " ")
        t = word[n - 2]
        ratio = substr(word[n], 2, length(word[n]) - 3) + 0
        if (t <= 0.05) bad("a floor too fast to divide by")
        low = (t0 - 0.05) / (t + 0.05) - 0.0005
        high = (t0 + 0.05) / (t - 0.05) + 0.0005
        if (ratio < low || ratio > high) bad(sprintf("%s is not %s / %s", ratio, t0, t))
    }
}
END { exit failed }' <<<"$median" || fail "the benchmark's summary does not add up"
for floor in countdown_floor countdown_bare; do
    is_static "out/bench/bench/$floor"
done
echo "the ratios are the times divided; countdown_floor and countdown_bare are static"

step "it fails when it cannot measure"
bench=out/bench/bench/countdown_bench
smoke=(--benchmark_repetitions=1 --benchmark_min_time=0.001 --benchmark_enable_random_interleaving=false)

printf 'not a program\n' >"$work/not-a-program"
# Each: the status expected, what it must print, the environment, then the arguments.
while IFS='|' read -r expect says env args; do
    status=0
    # shellcheck disable=SC2086 # lists of assignments and of arguments
    env $env "$bench" "${smoke[@]}" $args >"$work/bench.out" 2>&1 </dev/null || status=$?
    if [[ $status -ne $expect ]] || ! grep -qF -- "$says" "$work/bench.out"; then
        cat "$work/bench.out"
        fail "countdown_bench ${env:+($env) }$args: status $status, expected $expect, saying '$says'"
    fi
    echo "${env:+$env }countdown_bench $args: status $status"
done <<EOF_CASES
0|median: countdown|TMPDIR=/nonexistent|
1|/bin/false||/bin/false
1|/nonexistent: No such file or directory||/nonexistent
1|(copied from $work/not-a-program): Permission denied||$work/not-a-program
2|--benchmark_repetitons=3||--benchmark_repetitons=3
2|usage:||/bin/true /bin/true
EOF_CASES
