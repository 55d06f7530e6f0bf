#!/usr/bin/env bash
# packagers.sh <step>: what packagers pass: BUILD_TESTING, their own spellings of the options,
# their distribution's flags; and a plain configure, which never makes warnings errors.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"

no_werror() {
    if grep -E -e '-Werror|-pedantic-errors|-Wfatal-errors|--warnings-as-errors|/WX' "$1"; then
        fail "$1 makes warnings errors"
    fi
}
case $1 in
werror)
quietly "$work/plain.log" cmake -S . -B "$work/plain" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
[[ -s $work/plain/compile_commands.json ]] || fail "no compile commands from the plain configure"
no_werror "$work/plain/compile_commands.json"
echo "no -Werror in $(grep -c '"command"' "$work/plain/compile_commands.json") compile commands"
;;
werror-rejects) no_werror ci/known-bad/werror-compile_commands.json ;;
switches)
# A three-way option takes AUTO, ON or OFF, in any case, as BUILDING.md says; BUILD_TESTING=OFF
# builds no tests unless COUNTDOWN_TESTS=ON asks for them. This machine has GoogleTest, Google
# Benchmark and the static libraries, so AUTO builds each.
built() {
    local tests=no bench=no static=no
    [[ -d $1/tests/CMakeFiles/countdown_tests.dir ]] && tests=yes
    [[ -d $1/bench/CMakeFiles/countdown_bench.dir ]] && bench=yes
    grep -qE -- '(^| )-static( |$)' "$1/CMakeFiles/countdown.dir/link.txt" && static=yes
    echo "tests $tests, benchmark $bench, static $static"
}
# Each: whether the tests, the benchmark and a static countdown are built, then the arguments.
while read -r tests bench static args; do
    rm -rf "$work/switch"
    # shellcheck disable=SC2086 # a list of arguments
    cmake -S . -B "$work/switch" $args >"$work/switch.log" 2>&1 </dev/null || {
        cat "$work/switch.log"
        fail "configure with $args"
    }
    got=$(built "$work/switch")
    [[ $got == "tests $tests, benchmark $bench, static $static" ]] || fail "with $args: $got"
    # A fresh setting, in any spelling a packaging tool uses, needs no remark.
    if grep -E 'countdown:|CMake Warning' "$work/switch.log"; then
        fail "with $args the configure remarks on the setting"
    fi
    echo "$args: $got"
done <<'EOF_CASES'
yes no no -DBUILD_TESTING=ON -DCOUNTDOWN_STATIC=OFF
no yes no -DCOUNTDOWN_TESTS:BOOL=OFF -DCOUNTDOWN_BENCH:BOOL=ON -DCOUNTDOWN_STATIC:BOOL=OFF
yes no yes -DCOUNTDOWN_TESTS:BOOL=ON -DCOUNTDOWN_STATIC:BOOL=ON
no yes no -DCOUNTDOWN_TESTS=off -DBUILD_TESTING=ON -DCOUNTDOWN_BENCH=on -DCOUNTDOWN_STATIC=off
yes no yes -DCOUNTDOWN_TESTS=On -DBUILD_TESTING=OFF -DCOUNTDOWN_BENCH=Off -DCOUNTDOWN_STATIC=On
no yes yes -DCOUNTDOWN_TESTS=auto -DBUILD_TESTING=OFF -DCOUNTDOWN_BENCH=Auto -DCOUNTDOWN_STATIC=aUtO
EOF_CASES
# Any other value stops the configure, naming the values it takes: each tried in the last folder,
# with the options set there forgotten first.
while read -r option value; do
    if cmake -B "$work/switch" -U 'COUNTDOWN_*' "-D$option=$value" >"$work/switch.log" 2>&1 </dev/null; then
        fail "configured with $option=$value"
    fi
    says="$option is '$value': use AUTO, ON or OFF."
    tr -s ' \n' ' ' <"$work/switch.log" | grep -qF -- "$says" || {
        cat "$work/switch.log"
        fail "with $option=$value the configure stops without saying: $says"
    }
    echo "$option=$value: $says"
done <<'EOF_CASES'
COUNTDOWN_TESTS YES
COUNTDOWN_TESTS
COUNTDOWN_STATIC 1
COUNTDOWN_STATIC NO
COUNTDOWN_BENCH TRUE
COUNTDOWN_BENCH ONN
EOF_CASES
;;
distro)
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
export CXXFLAGS LDFLAGS
echo "CXXFLAGS=$CXXFLAGS"
echo "LDFLAGS=$LDFLAGS"
distro="$work/distro"
quietly "$work/distro.log" cmake -S . -B "$distro" -G Ninja -DCMAKE_BUILD_TYPE=None \
    -DCMAKE_INSTALL_PREFIX=/usr -DCOUNTDOWN_STATIC=OFF
# The program alone: its tests are built and run in every other tree.
quietly "$work/distro-build.log" cmake --build "$distro" --target countdown
readelf -dW "$distro/countdown" >"$work/dynamic"
grep -Eq '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).* NOW' "$work/dynamic" ||
    fail "the distribution's LDFLAGS did not reach the binary: no BIND_NOW"
DESTDIR="$work/stage" quietly "$work/stage.log" cmake --install "$distro"
prints_countdown "$work/stage/usr/bin/countdown" "the distribution build, installed"
echo "the flags reached the binary (BIND_NOW); it installs under DESTDIR/usr"
;;
*) fail "no step $1" ;;
esac
