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
# Each: the configure's arguments, then whether the tests are built.
while read -r expect args; do
    rm -rf "$work/switch"
    # shellcheck disable=SC2086 # a list of arguments
    cmake -S . -B "$work/switch" $args >"$work/switch.log" 2>&1 </dev/null || {
        cat "$work/switch.log"
        fail "configure with $args"
    }
    built=no
    [[ -d $work/switch/tests ]] && built=yes
    [[ $built == "$expect" ]] || fail "with $args, tests built: $built, expected $expect"
    # A fresh setting, in any spelling a packaging tool uses, needs no remark.
    if grep -E 'countdown:|CMake Warning' "$work/switch.log"; then
        fail "with $args the configure remarks on the setting"
    fi
    echo "$args: tests built: $built"
done <<'EOF_CASES'
no -DBUILD_TESTING=OFF
yes -DBUILD_TESTING=ON
yes -DBUILD_TESTING=OFF -DCOUNTDOWN_TESTS=ON
no -DCOUNTDOWN_TESTS:BOOL=OFF
yes -DCOUNTDOWN_TESTS:BOOL=ON
no -DCOUNTDOWN_TESTS=OFF -DBUILD_TESTING=ON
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
