#!/usr/bin/env bash
# machines.sh <step>: a plain configure follows what the machine has: static libraries or not,
# GoogleTest or not; without make, Ninja or a compiler it says what to install; a processor of no
# release packs for the machine's own Debian architecture.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"

# A compiler that fails as a linker does where the static C library is missing.
without_static_libraries() {
    cat >"$work/c++" <<'EOF_WRAPPER'
#!/bin/sh
for arg in "$@"; do
    if [ "$arg" = "-static" ]; then
        echo "/usr/bin/ld: cannot find -lc: No such file or directory" >&2
        echo "collect2: error: ld returned 1 exit status" >&2
        exit 1
    fi
done
exec g++ "$@"
EOF_WRAPPER
    chmod +x "$work/c++"
    export CXX="$work/c++"
}
case $1 in
static-missing)
    without_static_libraries
    cmake -S . -B "$work/auto" >"$work/auto.log" || {
        cat "$work/auto.log"
        fail "a plain configure fails without static libraries"
    }
    grep 'countdown: linking dynamically' "$work/auto.log" || fail "no note that countdown links dynamically"
    quietly "$work/build.log" cmake --build "$work/auto" --target countdown
    prints_countdown "$work/auto/countdown" "the dynamic build"
    if (is_static "$work/auto/countdown") 2>/dev/null; then fail "the build without static libraries is static"; fi
    # Without the tests, which cpack would build first.
    quietly "$work/auto.log" cmake -B "$work/auto" -DCOUNTDOWN_TESTS=OFF
    if (cd "$work/auto" && cpack >"$work/cpack.log" 2>&1); then
        fail "cpack packed a dynamic countdown"
    fi
    grep -q -- '-DCOUNTDOWN_STATIC=ON' "$work/cpack.log" || {
        cat "$work/cpack.log"
        fail "cpack refuses a dynamic countdown without saying to set -DCOUNTDOWN_STATIC=ON"
    }
    echo "dynamic, with a note; cpack stops, naming the option"
    ;;
static-refused)
    # Names what to install; no other remedy, as the archive takes only a static binary.
    without_static_libraries
    # Named as a preset's own compiler is, which CXX does not override.
    if cmake -S . -B "$work/refused" "${@:2}" "-DCMAKE_CXX_COMPILER=$CXX" >"$work/refused.log" 2>&1; then
        fail "cmake ${*:2} configured without static libraries"
    fi
    tr -s ' \n' ' ' <"$work/refused.log" | grep -q 'install the static C and C++ libraries (Fedora, RHEL: glibc-static libstdc++-static)' || {
        cat "$work/refused.log"
        fail "cmake ${*:2} stops without naming the packages to install"
    }
    if grep -q -- '-DCOUNTDOWN_STATIC=OFF' "$work/refused.log"; then
        cat "$work/refused.log"
        fail "cmake ${*:2} offers -DCOUNTDOWN_STATIC=OFF, which the archive refuses"
    fi
    echo "cmake ${*:2} stops, naming the packages to install"
    ;;
gtest-later)
later="$work/gtest-later"
quietly "$work/later.log" cmake -S . -B "$later" -G Ninja -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
grep 'GoogleTest not found' "$work/later.log" || fail "no note that the tests are not built"
quietly "$work/later-build.log" cmake --build "$later"
prints_countdown "$later/countdown" "the build without GoogleTest"
# Hidden once more where a search really looks, so that its failures are cached as they would be
# on a machine without it.
gtest_config=$(find /usr/lib /usr/share -name GTestConfig.cmake -print -quit)
gtest_library=$(find /usr/lib -name 'libgtest.*' -print -quit)
[[ -n $gtest_config && -n $gtest_library ]] || fail "cannot find where GoogleTest is installed"
hidden="$(dirname "$gtest_config");$(dirname "$gtest_library");/usr/include"
hidden="$hidden;${hidden//\/usr\//\/}" # also as reached through a merged /usr's /lib
quietly "$work/later.log" cmake -S . -B "$later" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=OFF \
    "-DCMAKE_IGNORE_PATH=$hidden"
grep -q 'GoogleTest not found' "$work/later.log" || fail "GoogleTest was found while hidden"
quietly "$work/later.log" cmake -S . -B "$later" -UCMAKE_IGNORE_PATH
# Building them would only build again what every other tree builds and runs.
[[ $(cmake --build "$later" --target help) == *countdown_tests* ]] || fail "GoogleTest found later builds no tests"
grep -q '^subdirs("tests")' "$later/CTestTestfile.cmake" || fail "GoogleTest found later, ctest runs no tests"
echo "found once it is there: the tests are built and run"
;;
package-compiler)
    # The package preset's compiler is its own, as its flags are: not the packer's CXX.
    clone_tree "$work/countdown"
    cd "$work/countdown"
    CXX=clang++-$COUNTDOWN_LLVM quietly "$work/configure.log" cmake --preset package -DCOUNTDOWN_TESTS=OFF
    compiler=$(sed -n 's/^set(CPACK_COUNTDOWN_CXX_COMPILER "\(.*\)")$/\1/p' out/package/CPackConfig.cmake)
    [[ $(realpath "$compiler") == $(realpath "$(command -v g++)") ]] ||
        fail "with CXX=clang++-$COUNTDOWN_LLVM, the package preset packs with $compiler, not g++"
    echo "with CXX=clang++-$COUNTDOWN_LLVM, the package preset packs with $compiler"
    ;;
unreleased-processor)
    # Built natively by a compiler no release is made with, as 32-bit Raspberry Pi OS's, for
    # arm-linux-gnueabihf, on a kernel that says aarch64: the package is for the machine's own
    # Debian architecture, which dpkg installs there, and the archive is named after it.
    printf '#!/bin/sh\n[ "$*" != -dumpmachine ] || { echo arm-linux-gnueabihf; exit; }\nexec g++ "$@"\n' >"$work/c++"
    chmod +x "$work/c++"
    echo 'set(CMAKE_SYSTEM_PROCESSOR aarch64)' >"$work/aarch64.cmake"
    CXX=$work/c++ quietly "$work/configure.log" cmake -S . -B "$work/build" -DCOUNTDOWN_TESTS=OFF \
        "-DCMAKE_PROJECT_INCLUDE=$work/aarch64.cmake"
    want=$(dpkg --print-architecture)
    grep -Fx "set(CPACK_COUNTDOWN_DEBIAN_ARCH \"$want\")" "$work/build/CPackConfig.cmake" ||
        fail "packed natively for arm-linux-gnueabihf, the package is not for this machine's $want: $(grep DEBIAN_ARCH "$work/build/CPackConfig.cmake")"
    grep -Fx "set(CPACK_PACKAGE_FILE_NAME \"$COUNTDOWN_ARCHIVE_STEM-$want\")" "$work/build/CPackConfig.cmake" ||
        fail "packed natively for arm-linux-gnueabihf, the archive is not named for $want: $(grep 'PACKAGE_FILE_NAME' "$work/build/CPackConfig.cmake")"
    ;;
row-from-compiler)
    # The row is the one of the compiler's target, whatever the kernel says: here, a kernel that
    # says aarch64 under this machine's own compiler.
    echo 'set(CMAKE_SYSTEM_PROCESSOR aarch64)' >"$work/aarch64.cmake"
    quietly "$work/configure.log" cmake -S . -B "$work/build" -DCOUNTDOWN_TESTS=OFF \
        "-DCMAKE_PROJECT_INCLUDE=$work/aarch64.cmake"
    target=$(g++ -dumpmachine)
    row=$(cmake -DCOUNTDOWN_ARCHITECTURE="$(dpkg --print-architecture)" -P "$COUNTDOWN_SOURCE_DIR/release/build-tools.cmake" | head -n 1)
    grep -Fx "set(CPACK_PACKAGE_FILE_NAME \"$COUNTDOWN_ARCHIVE_STEM-$row\")" "$work/build/CPackConfig.cmake" ||
        fail "built by a compiler for $target, on a kernel that says aarch64, the archive is named $(sed -n 's/^set(CPACK_PACKAGE_FILE_NAME "\(.*\)")$/\1/p' "$work/build/CPackConfig.cmake"), not for the $row row"
    echo "built by a compiler for $target, on a kernel that says aarch64: $COUNTDOWN_ARCHIVE_STEM-$row"
    ;;
prerequisites)
    # Each: what it must say, the environment, then the configure's arguments. On PATH only make
    # (bin), only g++ (cxx), or nothing (none).
    cmake_program=$(command -v cmake)
    mkdir "$work/bin" "$work/cxx" "$work/none"
    ln -s "$(command -v make)" "$work/bin/"
    ln -s "$(command -v g++)" "$work/cxx/"
    gcc='(Debian, Ubuntu: apt-get install g++; Fedora, RHEL: dnf install gcc-c++).'
    clang99='(Debian, Ubuntu: apt-get install clang-99; Fedora, RHEL: dnf install clang).'
    while IFS='|' read -r says environment args; do
        # shellcheck disable=SC2086 # lists of assignments and arguments
        if env $environment "$cmake_program" -S . -B "$work/refused" $args >"$work/refused.log" 2>&1; then
            fail "cmake $args with $environment configured"
        fi
        # The one error, not followed by CMake's own; CMake wraps it, so joined again.
        if [[ $(grep -c '^CMake Error' "$work/refused.log") != 1 ]] ||
            ! tr -s ' \n' ' ' <"$work/refused.log" | grep -qF -- "(message): $says"; then
            cat "$work/refused.log"
            fail "cmake $args with $environment stops without saying, as its one error: $says"
        fi
        echo "$environment${args:+ $args}: $says"
        rm -rf "$work/refused"
    done <<EOF_CASES
countdown needs a C++ compiler: install one $gcc|PATH=$work/bin|
countdown needs a C++ compiler, and no-such-c++ was not found: install one $gcc|CXX=no-such-c++|
countdown needs a C++ compiler, and clang++-99 was not found: install it $clang99|CXX=clang++-99|
countdown needs a C++ compiler, and no-such-g++ was not found: install one $gcc||-DCMAKE_CXX_COMPILER=no-such-g++
countdown needs a C++ compiler, and clang++-99 was not found: install it $clang99||-DCMAKE_CXX_COMPILER=clang++-99
countdown needs a C++ compiler, and clang++-99 was not found: install it $clang99||-DCMAKE_CXX_COMPILER=clang++-99;-O2
countdown needs a C++ compiler, and /no/such/clang++ was not found: install it (Debian, Ubuntu: apt-get install clang; Fedora, RHEL: dnf install clang).||-DCMAKE_CXX_COMPILER=/no/such/clang++
countdown needs a C++ compiler, and g++-99 was not found: install it (Debian, Ubuntu: apt-get install g++-99; Fedora, RHEL: dnf install gcc-c++).||-DCMAKE_CXX_COMPILER=g++-99
The Unix Makefiles generator needs make: install it (Debian, Ubuntu: apt-get install make; Fedora, RHEL: dnf install make).|PATH=$work/cxx|
The Unix Makefiles generator needs make, and countdown a C++ compiler: install them (Debian, Ubuntu: apt-get install make g++; Fedora, RHEL: dnf install make gcc-c++).|PATH=$work/none|
The Unix Makefiles generator needs make, and countdown a C++ compiler, and clang++-99 was not found: install them (Debian, Ubuntu: apt-get install make clang-99; Fedora, RHEL: dnf install make clang).|PATH=$work/none|-DCMAKE_CXX_COMPILER=clang++-99
The Ninja generator needs Ninja: install it (Debian, Ubuntu: apt-get install ninja-build; Fedora, RHEL: dnf install ninja-build).|PATH=$work/cxx|-G Ninja
The Ninja generator needs Ninja, and countdown a C++ compiler: install them (Debian, Ubuntu: apt-get install ninja-build g++; Fedora, RHEL: dnf install ninja-build gcc-c++).|PATH=$work/bin|-G Ninja
EOF_CASES
    # Installed later, the compiler is found by configuring again.
    env "PATH=$work/bin" "$cmake_program" -S . -B "$work/later" >/dev/null 2>&1 || true
    quietly "$work/later.log" cmake -S . -B "$work/later" -DCOUNTDOWN_TESTS=OFF
    echo "found once it is there"
    # Named with its flags, as CMake lets a list name it, the compiler is found by its first item.
    quietly "$work/flags.log" cmake -S . -B "$work/flags" -DCOUNTDOWN_TESTS=OFF "-DCMAKE_CXX_COMPILER=g++;-O2"
    echo "g++;-O2: found"
    ;;
*) fail "no step $1" ;;
esac
