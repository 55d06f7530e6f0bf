#!/usr/bin/env bash
# cross.sh <step>: a plain cross configure for the architecture given (ARCH), as a newcomer on
# another processor's machine would run it, and what a cross configure refuses.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"

cross=(--toolchain cmake/cross.cmake "-DCOUNTDOWN_CROSS=$arch")
case $1 in
plain)
    dir="$work/build"
    quietly "$work/configure.log" cmake -S . -B "$dir" "${cross[@]}" -DCOUNTDOWN_TESTS=OFF
    quietly "$work/build.log" cmake --build "$dir" --parallel
    is_static "$dir/countdown"
    emulator=$(emulator_of "$dir")
    "$emulator" "$dir/countdown" | same_bytes "$expected" -
    echo "static where AUTO finds the static libraries; under $emulator it printed the countdown"
    ;;
refusals)
    # Each: what it must say, the folder on PATH (or none), then the configure's arguments. Without
    # the cross tools, make stays, which is named before the toolchain is read.
    cmake_program=$(command -v cmake)
    tools="$work/cross-tools-only"
    mkdir -p "$work/no-tools" "$tools"
    ln -s "$(command -v make)" "$work/no-tools/"
    quietly "$work/configure.log" cmake -S . -B "$work/found" "${cross[@]}" -DCOUNTDOWN_TESTS=OFF
    for tool in COUNTDOWN_CROSS_CXX COUNTDOWN_CROSS_CC COUNTDOWN_CROSS_STRIP CMAKE_MAKE_PROGRAM; do
        ln -s "$(cmake -N -LA "$work/found" | sed -n "s/^$tool:[A-Z]*=//p")" "$tools/"
    done
    while IFS='|' read -r says path args; do
        # shellcheck disable=SC2086 # a list of arguments
        if env ${path:+PATH=$path} "$cmake_program" -S . -B "$work/refused" "${cross[@]}" \
            $args >"$work/refused.log" 2>&1; then
            fail "a cross configure ${args:+with $args }${path:+and PATH=$path }did not stop"
        fi
        # CMake wraps its messages; joined again, and spaces squeezed.
        tr -s ' \n' '  ' <"$work/refused.log" | grep -qE -- "$says" || {
            cat "$work/refused.log"
            fail "a cross configure ${args:+with $args }${path:+and PATH=$path }stops without saying: $says"
        }
        echo "${path:+PATH=$path: }${args:+$args: }$(tr -s ' \n' '  ' <"$work/refused.log" | grep -oE -- "$says")"
        rm -rf "$work/refused"
    done <<EOF_CASES
benchmark runs only on x86-64 Linux, not on Linux [a-z0-9_]+\. Configure with -DCOUNTDOWN_BENCH=OFF||-DCOUNTDOWN_BENCH=ON
cross compilers were not found: install them \(Debian: ([-a-z0-9 ]+ && )*apt-get install [-a-z0-9+.: ]+\)\.|$work/no-tools|
was not found: install it \(Debian: ([-a-z0-9 ]+ && )*apt-get install [-a-z0-9+.: ]*qemu-user-static\)\.|$tools|
COUNTDOWN_CROSS is 'sparc': set it to the architecture to build for, one of [a-z0-9_, ]+\.||-DCOUNTDOWN_CROSS=sparc
EOF_CASES
    ;;
refetch)
    # The libraries a row fetches, left in the build folder by a configure before apt's lists moved
    # on (here, as if its C library were one version older): the next configure fetches what the
    # lists give now, rather than link the older ones.
    dir="$work/build"
    quietly "$work/configure.log" cmake -S . -B "$dir" "${cross[@]}" -DCOUNTDOWN_TESTS=OFF
    fetched="$dir/debian-$COUNTDOWN_ARCH_LIBRARIES"
    [[ -f $fetched/debs ]] || fail "the configure fetched no $COUNTDOWN_ARCH_LIBRARIES packages into $fetched"
    mv "$fetched/debs" "$work/listed"
    sed 's/^\(libc6-dev_[^_]*\)_/\1~older_/' "$work/listed" >"$fetched/debs"
    cmp -s "$work/listed" "$fetched/debs" && fail "no libc6-dev among the fetched packages: $(tr '\n' ' ' <"$work/listed")"
    quietly "$work/again.log" cmake -S . -B "$dir"
    cmp -s "$work/listed" "$fetched/debs" ||
        fail "the configure kept libraries fetched before apt's lists moved on: $(grep '^libc6-dev_' "$fetched/debs")"
    echo "fetched again as apt's lists give them: $(tr '\n' ' ' <"$fetched/debs")"
    ;;
documented)
    # BUILDING.md tells a newcomer every package of the row.
    read -ra packages <<<"$COUNTDOWN_ARCH_PACKAGES"
    for package in "${packages[@]}"; do
        grep -qw -- "$package" BUILDING.md || fail "BUILDING.md does not name $package, which the $arch cross build needs"
    done
    echo "BUILDING.md names ${packages[*]}"
    ;;
*) fail "no step $1" ;;
esac
