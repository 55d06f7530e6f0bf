#!/usr/bin/env bash
# deb.sh <step> <arch> <Debian arch> <emulator or -> [<argument>...]: the Debian package of an
# architecture installed, run and purged as a user would, in a minimal Debian root of its own
# architecture (under user-mode emulation for another), or of another whose programs run on the
# same machines, as an older processor; piuparts; the README's commands as a new user runs them
# on a fresh Debian; and a release's apt repository, served over HTTP, added as the README says,
# installed from, upgraded from, and refused when tampered with. The package's promised files
# come in COUNTDOWN_DEB_FILES.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"

step_name=$1 arch=$2 debian=$3 emulator=${4#-}
suite=$COUNTDOWN_DEB_SUITE
# The roots are kept outside any clone, so that a warm run downloads nothing; a check sees one
# through an overlay, so that it changes only a layer of its own. COUNTDOWN_DEB_CACHE points
# elsewhere, to try the roots' ageing on copies.
cache_dir=${COUNTDOWN_DEB_CACHE:-/var/cache/countdown-ci}
days=$COUNTDOWN_DEB_ROOT_DAYS
# A root's folder, named by how it is made too, so that a changed recipe makes it afresh. With a
# second argument, the root of a new user who ran that command to install what the README asks for.
cache_stem() { printf '%s\n' "$suite-minbase-man-db-$1${2:+-newcomer}"; }
cache_of() {
    printf '%s\n' "$cache_dir/$(cache_stem "$@")-$(
        { declare -f make_root; printf '%s' "${2:-}"; } | sha256sum | cut -c1-12)"
}
deb_name=$(package_name "$debian")
# The second packing's, the quicker to come: release-<arch>-same finds it the published bytes.
deb="$ci_work/release-$arch-repack/countdown/out/$preset/$deb_name"
root="$work/root"
drop_root() {
    umount "$root" 2>/dev/null || umount -l "$root" 2>/dev/null || true
    rm -rf --one-file-system "$root" "$work/layer" "$work/layer-work"
}
# A root is never kept, not even a guard's, whose failure is meant.
trap 'status=$?; drop_root; leave "$status"' EXIT
read -ra promised <<<"$COUNTDOWN_DEB_FILES"

# Runs a command in the root as apt would be run there, with nothing of this machine's
# environment but the emulated processor.
in_root() {
    env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LC_ALL=C.UTF-8 DEBIAN_FRONTEND=noninteractive \
        ${QEMU_CPU:+"QEMU_CPU=$QEMU_CPU"} chroot "$root" "$@"
}

# Another architecture's programs run through the kernel's binfmt_misc and qemu's entry.
can_run_foreign() {
    local binfmt=/proc/sys/fs/binfmt_misc
    command -v "$emulator-static" >/dev/null || skip "$emulator-static is missing: apt-get install qemu-user-static"
    # One check at a time, as two roots may need the same emulator. Both stay for the machine.
    mkdir -p "$cache_dir"
    exec 8>"$cache_dir/binfmt.lock"
    flock 8
    [[ -e $binfmt/register ]] || mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null ||
        skip "this machine cannot mount binfmt_misc, so $debian programs cannot run"
    [[ -e $binfmt/$emulator ]] || cat "/usr/lib/binfmt.d/$emulator.conf" >"$binfmt/register" 2>/dev/null ||
        skip "this machine cannot register $emulator with binfmt_misc"
    exec 8>&-
}

# A root of a Debian architecture, made in <folder>: minbase with man-db, without apt sources, so
# that the checks can install only the package given to them; with a command, a new user ran it.
make_root() {
    local build=$1 mirror
    # shellcheck disable=SC2016 # apt's format, not the shell's
    mirror=$(apt-get indextargets --format '$(REPO_URI)' "Release: $suite" 'Target-Of: deb' | head -n 1)
    [[ -n $mirror ]] || fail "apt's sources name no mirror of $suite"
    mkdir -m 755 "$build" # the root's own /, which man-db's user reads
    quietly "$work/debootstrap.log" debootstrap --variant=minbase --arch="$2" --include=man-db,sudo \
        --foreign "$suite" "$build" "$mirror"
    quietly "$work/second-stage.log" chroot "$build" /debootstrap/debootstrap --second-stage
    if [[ -n ${3:-} ]]; then
        # A user who may use sudo, as Debian's installer makes one, runs the command as written,
        # with apt's defaults; apt is told yes, as the user would answer its question.
        echo "deb $mirror $suite main" >"$build/etc/apt/sources.list"
        echo 'APT::Get::Assume-Yes "true";' >"$build/etc/apt/apt.conf.d/90yes"
        chroot "$build" useradd --create-home --shell /bin/bash newcomer
        echo 'newcomer ALL=(ALL) NOPASSWD: ALL' >"$build/etc/sudoers.d/newcomer"
        quietly "$work/update.log" chroot "$build" apt-get update
        quietly "$work/readme-install.log" chroot "$build" su - newcomer -c "$3"
        rm "$build/etc/apt/apt.conf.d/90yes"
        chroot "$build" apt-get clean
    fi
    : >"$build/etc/apt/sources.list"
    # man-db's cache as any install after the first leaves it.
    quietly "$work/trigger.log" chroot "$build" \
        sh -c 'dpkg-trigger --no-await /usr/share/man && dpkg --triggers-only --pending'
    echo "made a $2 root from $mirror"
}
# The suite's point release, as this machine's apt lists give it.
point_release() {
    local known="$ci_work/point-release-$suite"
    # Asked once a run, by the first check to come: apt takes half a second to answer.
    (
        flock 7
        if [[ ! -f $known ]]; then
            # shellcheck disable=SC2016 # apt's format, not the shell's
            apt-get indextargets --format '$(VERSION)' "Release: $suite" 'Target-Of: deb' | head -n 1 >"$known.$$"
            mv "$known.$$" "$known"
        fi
    ) 7>"$known.lock"
    cat "$known"
}
# Why a cached root is to be made again, if it is: it is missing, or older than the point release
# of the suite that this machine's apt lists know, or than the days a root is kept, for a machine
# whose lists are not kept up to date. A root's folder is dated when it is made.
outdated() {
    local made current age
    [[ -d $1 ]] || {
        echo "there was none"
        return
    }
    made=$(cat "$1/etc/debian_version" 2>/dev/null) || {
        echo "it has no /etc/debian_version"
        return
    }
    current=$(point_release)
    age=$((($(date +%s) - $(stat -c %Y "$1")) / 86400))
    if [[ -n $current ]] && dpkg --compare-versions "$made" lt "$current"; then
        echo "it was made from Debian $made, and $suite is at $current now"
    elif ((age >= days)); then
        echo "it was made $age days ago, and a root is kept $days days at most"
    else
        return 1
    fi
}
# The cached root of a Debian architecture (and command), made once per machine and again once
# outdated. Each check that uses it holds its lock shared until it ends, so that the folder stays
# under its overlay; the root is made only under the lock held alone.
cached_root() {
    local cache why
    ((EUID == 0)) || skip "not root: a Debian root needs root to make and to enter"
    command -v debootstrap >/dev/null || skip "debootstrap is missing: apt-get install debootstrap"
    cache=$(cache_of "$@")
    [[ -z $emulator ]] || can_run_foreign
    mkdir -p "$cache_dir"
    exec 9>"$cache.lock"
    flock -s 9
    why=$(outdated "$cache") || return 0
    # The shared lock goes before the lone one is taken, so that two checks cannot wait on each
    # other; another may have made the root meanwhile.
    flock -x 9
    if why=$(outdated "$cache"); then
        # Made in the check's own folder, whose mounts a stopped run takes down; then in place at
        # once, over what a stopped move left.
        make_root "$work/build" "$@"
        touch "$work/build"
        rm -rf --one-file-system "$cache.new" "$cache.old"
        mv "$work/build" "$cache.new"
        [[ ! -d $cache ]] || mv "$cache" "$cache.old"
        mv "$cache.new" "$cache"
        rm -rf --one-file-system "$cache.old"
        echo "the $1 root made afresh, as $why"
    fi
    flock -s 9
}
# The cached root as $root, its changes in a layer of the check's own; a copy where the overlay
# cannot be mounted.
fresh_root() {
    local cache
    drop_root
    cached_root "$1" "${2:-}"
    cache=$(cache_of "$1" "${2:-}")
    mkdir "$root" "$work/layer" "$work/layer-work"
    mount -t overlay overlay -o "lowerdir=$cache,upperdir=$work/layer,workdir=$work/layer-work" "$root" 2>/dev/null ||
        cp -a "$cache/." "$root/"
}
# apt-get install ./<package>, as a user who downloaded it runs it, in the root's /tmp.
install_here() {
    # shellcheck disable=SC2016 # for the root's shell to expand
    in_root sh -c 'cd /tmp && exec apt-get install -y "./$1"' sh "$1"
}
listing() { (cd "$root" && find . -xdev | LC_ALL=C sort); }

# What dpkg -L names: the promised files, any further documents beside them, and every folder
# above them.
promised_listing() {
    local file
    for file in "${promised[@]}" $(grep -E '^/usr/share/doc/countdown/[^/]+$' "$work/dpkg-L"); do
        while [[ $file != / ]]; do
            printf '%s\n' "$file"
            file=$(dirname "$file")
        done
    done
    printf '/.\n'
}
# countdown as installed in the root: its output, its page (man_page) and its files as the README
# and BUILDING promise; <where> names the root in what fails.
runs_as_promised() {
    local extra missing
    in_root countdown >"$work/output" || fail "countdown failed in $1"
    same_bytes "$expected" "$work/output"
    man_page=$(printf '%s\n' "${promised[@]}" | grep /man1/)
    [[ $(in_root man -w countdown) == "$man_page" ]] || fail "man -w countdown does not find $man_page"
    in_root dpkg -L countdown | LC_ALL=C sort >"$work/dpkg-L"
    promised_listing | LC_ALL=C sort -u >"$work/promised"
    extra=$(LC_ALL=C comm -23 "$work/dpkg-L" "$work/promised")
    missing=$(LC_ALL=C comm -13 "$work/dpkg-L" "$work/promised")
    [[ -z $extra ]] || fail "dpkg -L countdown lists what the package should not hold: $extra"
    [[ -z $missing ]] || fail "dpkg -L countdown lacks $missing"
}

# Installs a package with apt-get, runs it, finds its page, lists it, removes and purges it (or,
# where told, only purges it); in the root of another Debian architecture, <userland>, where it is
# set, and as the processor QEMU_CPU, where that is set, which uname -m must then call <uname>.
installs_and_removes() {
    local package=$1 hows=${2:-remove purge} man_page gone left where
    fresh_root "${userland:-$debian}"
    where="the ${userland:-$debian} root${QEMU_CPU:+ as an $QEMU_CPU}"
    if [[ -n ${uname:-} ]]; then
        [[ $(in_root uname -m) == "$uname" ]] || fail "uname -m does not say $uname in $where"
    fi
    [[ ${userland:-$debian} == "$debian" ]] || in_root dpkg --add-architecture "$debian"
    cp "$package" "$root/tmp/"
    listing >"$work/before"
    install_here "$(basename "$package")" >"$work/install.log" 2>&1 || {
        cat "$work/install.log"
        fail "apt-get install ./$(basename "$package") failed in $where"
    }
    runs_as_promised "$where"
    # apt-get remove, as the README has a user take it away, and, installed again, purge: each
    # leaves the root as it was, but for apt's own record of what was installed as a dependency,
    # its folder for local packages, its caches, lock and logs.
    for how in $hows; do
        [[ $how == "${hows%% *}" ]] || quietly "$work/install.log" install_here "$(basename "$package")"
        quietly "$work/$how.log" in_root apt-get "$how" -y countdown
        listing >"$work/after"
        gone=$(LC_ALL=C comm -23 "$work/before" "$work/after")
        [[ -z $gone ]] || fail "the $how took away $gone"
        left=$(LC_ALL=C comm -13 "$work/before" "$work/after" |
            grep -Evx '\./var/(lib/apt/(extended_states|lists/auxfiles)|cache/apt/(archives/lock|(src)?pkgcache\.bin)|log/apt/.*)' ||
                true)
        [[ -z $left ]] || fail "the $how left behind $left"
    done
    drop_root
    echo "$(basename "$package") in $where: installed, printed the countdown, man -w found $man_page," \
        "dpkg -L listed the promised files, the ${hows// / and the } left nothing"
}

# The apt repository: a release folder as release/make.sh writes it (its apt/, a flat repository,
# and countdown-archive-keyring.pgp beside it), the first release's (make-release) or the next
# one's, made into a copy of it the same day (make-next), served over HTTP, as users fetch it; the
# README's lines, run once, add it, and apt installs and upgrades from it.
release_folder() {
    case $1 in
    release) made_release ;;
    next) made_next ;;
    esac
}
# The key that signed them, copied into a GNUPGHOME of the check's own, so that its agent is the
# check's alone: make-release's.
signing_key() {
    mkdir -m 700 "$GNUPGHOME"
    cp -a "$ci_work/make-release/gnupg/." "$GNUPGHOME/"
    rm -f "$GNUPGHOME"/S.*
}
sign_repository() {
    rm -f "$1/InRelease" "$1/Release.gpg"
    quietly "$work/sign.log" gpg --batch --clearsign -o "$1/InRelease" "$1/Release"
    quietly "$work/sign.log" gpg --batch --detach-sign -o "$1/Release.gpg" "$1/Release"
}
# A throwaway Ed25519 key in GNUPGHOME; its agent goes when the check ends.
throwaway_key() {
    mkdir -m 700 "$GNUPGHOME"
    quietly "$work/key.log" gpg --batch --passphrase '' --quick-gen-key "$1" ed25519 sign never
}
stop_agent() { [[ ! -d ${GNUPGHOME:-/nonexistent} ]] || gpgconf --kill gpg-agent 2>/dev/null || true; }
release_date() { date -d "$(sed -n 's/^Date: //p' "$1/apt/Release")" +%s; }
# A release folder's repository signed again, its Release dated <seconds since the epoch>.
redated() {
    sed -i "s/^Date: .*/Date: $(date -uR -d "@$2")/" "$1/apt/Release"
    sign_repository "$1/apt"
}
# The file of a package in a release folder's repository, <version> for <Debian arch>, as its
# Packages index names it.
pool_file() {
    local file
    file=$(awk -v version="$2" -v arch="$3" '
        /^$/ { found = 0; file = "" }
        /^Version: / && $2 == version { found++ }
        /^Architecture: / && $2 == arch { found++ }
        /^Filename: / { file = $2 }
        found == 2 && file != "" { print file; exit }' "$1/apt/Packages")
    [[ -n $file && -f $1/apt/$file ]] || fail "$1/apt/Packages names no countdown $2 for $3 in the repository"
    printf '%s\n' "$1/apt/$file"
}

# The folder given served over HTTP on a free port of 127.0.0.1, from a copy in $work/www that
# publish replaces; the server stops with the check, and with it if the check is killed.
serve() {
    mkdir "$work/www"
    # Made here, as the background server's own redirection may come after the first read.
    : >"$work/http.out"
    setpriv --pdeathsig TERM /usr/bin/python3 -u -m http.server --bind 127.0.0.1 --directory "$work/www" 0 \
        >"$work/http.out" 2>"$work/http.log" &
    server=$!
    for _ in $(seq 50); do
        port=$(sed -n 's/^Serving HTTP on 127\.0\.0\.1 port \([0-9]*\) .*/\1/p' "$work/http.out")
        [[ -z $port ]] || break
        kill -0 "$server" 2>/dev/null || fail "python3 -m http.server did not start: $(cat "$work/http.log")"
        sleep 0.1
    done
    [[ -n $port ]] || fail "python3 -m http.server names no port"
    address="http://127.0.0.1:$port/apt/"
}
stop_server() { [[ -z ${server:-} ]] || kill "$server" 2>/dev/null || true; }
publish() {
    rm -rf "$work/www/"*
    cp -a "$1/." "$work/www/"
}
# What apt fetched of the repository so far: the files the server was asked for.
fetched() { sed -n 's|.*"GET /apt/\./\([^ ]*\) HTTP/[0-9.]*" 200 .*|\1|p' "$work/http.log"; }

# The root's user: natively a user with sudo, as Debian's installer makes one; under emulation
# root, as sudo cannot become root there (binfmt_misc runs qemu without the C flag).
add_user() {
    user=root
    [[ -n $emulator ]] && return
    user=newcomer
    in_root useradd --create-home --shell /bin/bash "$user"
    echo "$user ALL=(ALL) NOPASSWD: ALL" >"$root/etc/sudoers.d/$user"
    # apt is told yes, as the user would answer its question.
    echo 'APT::Get::Assume-Yes "true";' >"$root/etc/apt/apt.conf.d/90yes"
}
# Runs a command as the root's user in its home, its output added to <log>; fails on a failure,
# saying apt's errors.
as_user() {
    local log=$1
    printf '$ %s\n' "$2" >>"$log"
    in_root su - "$user" -c "$2" >>"$log" 2>&1 || {
        cat "$log"
        fail "in the $debian root, '$2' failed: $(grep -E '^[EW]: ' "$log" | grep -v 'Can not write log' | tr '\n' ' ')"
    }
}
# The user downloads the keyring, saved as a umask of 077 leaves a download, and runs the README's
# lines with the repository's address for its placeholder.
adds_repository() {
    local placeholder=$1 line
    shift
    as_user "$work/download.log" "/usr/lib/apt/apt-helper download-file \
        ${address%apt/}countdown-archive-keyring.pgp countdown-archive-keyring.pgp &&
        chmod 600 countdown-archive-keyring.pgp"
    for line; do
        as_user "$work/apt.log" "${line//"$placeholder"/$address}"
    done
}
# No warning from apt about the repository.
apt_warns_not() {
    local warnings
    warnings=$(grep '^W: ' "$1") || return 0
    fail "apt warns: $warnings"
}
installed_version() { in_root dpkg-query -W -f "\${Version}" countdown; }
# The version installed, as promised.
installed_as_promised() {
    local installed man_page
    installed=$(installed_version) || fail "countdown is not installed in the $debian root"
    [[ $installed == "$1" ]] || fail "countdown is $installed in the $debian root, not $1"
    runs_as_promised "the $debian root"
}
# The root with the first release installed from the repository as the README says.
installs_first() {
    fresh_root "$debian"
    add_user
    serve
    publish "$(release_folder release)"
    adds_repository "$@"
    installed_as_promised "$COUNTDOWN_DEBIAN_VERSION"
}
# The next release's Debian version: of the one release beside this one in the next's folder.
next_debian_version() {
    local found
    found=$(cd "$(release_folder next)" && find . -maxdepth 1 -name 'countdown-*' -type d | sed 's|^\./countdown-||' |
        grep -vxF "$version") || true
    [[ $found =~ ^[^[:space:]]+$ ]] || fail "the next release's folder holds not one release beside $version: $found"
    printf '%s%s\n' "$found" "${COUNTDOWN_DEBIAN_VERSION#"$version"}"
}

case $step_name in
root)
    cached_root "$debian"
    cache=$(cache_of "$debian")
    why=$(outdated "$cache") && fail "the $debian root is outdated once made: $why"
    echo "the $debian root is current: Debian $(cat "$cache/etc/debian_version"), made $(date -r "$cache" +%F)"
    ;;
root-rejects)
    # Roots to be made again: one as many days old as a root is kept, or one of the point release
    # before the suite's.
    current=$(point_release)
    [[ $current =~ ^([0-9]+)\.([1-9][0-9]*)$ ]] || fail "apt's lists give no point release after the first of $suite: '$current'"
    fake="$work/$5"
    mkdir -p "$fake/etc"
    case $5 in
    aged)
        echo "$current" >"$fake/etc/debian_version"
        touch -d "@$(($(date +%s) - days * 86400 - 3600))" "$fake"
        ;;
    point-release) echo "${BASH_REMATCH[1]}.$((BASH_REMATCH[2] - 1))" >"$fake/etc/debian_version" ;;
    *) fail "no fault $5" ;;
    esac
    why=$(outdated "$fake") || fail "a root of Debian $(cat "$fake/etc/debian_version") made $(date -r "$fake" +%F) is current"
    fail "$why"
    ;;
readme)
    # readme <packages> <run> <install> <test> <file>...: the README's commands as a new user runs
    # them on a fresh Debian 12: what it says to install, with that one command, then in a fresh
    # clone the build and run, its tests, the install (staged, as exactly the files promised under
    # the prefix it names) and the test command, with nothing else on the machine.
    fresh_root "$debian" "$5"
    cp -a "$tree" "$root/tmp/countdown.git"
    chown -R "$(stat -c %u "$root/home/newcomer")" "$root/tmp/countdown.git"
    home="$root/home/newcomer"
    as_newcomer() {
        in_root su - newcomer -c "$1" >"$work/newcomer.out" 2>&1 || {
            cat "$work/newcomer.out"
            fail "on a fresh Debian, $2 failed"
        }
    }
    as_newcomer "git clone -q /tmp/countdown.git countdown && cd countdown && $6" "$6"
    tail -c "$(wc -c <"$expected")" "$work/newcomer.out" | same_bytes "$expected" -
    is_static "$home/countdown/build/countdown"
    as_newcomer "cd countdown && ctest --test-dir build --no-tests=error --output-on-failure" "the plain build's tests"
    tail -n 3 "$work/newcomer.out"
    as_newcomer "cd countdown && export DESTDIR=~/stage && $7" "$7"
    prefix=${7##* }
    (cd "$home/stage$prefix" && find . -type f | sed 's|^\./||' | LC_ALL=C sort) >"$work/installed"
    { printf '%s\n' "${@:9}"; grep -E '^share/doc/countdown/[^/]+$' "$work/installed"; } | LC_ALL=C sort -u |
        diff -u - "$work/installed" || fail "the install put other files in place than the README promises"
    prints_countdown "$home/stage$prefix/bin/countdown" "the installed program"
    echo "installed under $prefix: $(tr '\n' ' ' <"$work/installed")"
    as_newcomer "cd countdown && $8" "$8"
    tail -n 3 "$work/newcomer.out"
    release="$home/countdown/out/release"
    is_static "$release/countdown"
    is_optimised "$release"
    reads_no_environment "$release/CMakeFiles/countdown.dir/main.cpp.o"
    # Kept, with what the commands built, for the documents' transcripts; the program is static.
    cp -a "$home/countdown" "$work/countdown"
    echo "on a fresh Debian with only what the README installs: it built, printed the countdown, its tests" \
        "passed, it installed what the README promises, and its release binary is static, optimised and" \
        "refers to no environment"
    ;;
environment-rejects)
    # An object that reads a variable before main runs.
    printf '#include <cstdlib>\nconst char* start = std::getenv("START");\n' | g++ -x c++ -c - -o "$work/getenv.o"
    reads_no_environment "$work/getenv.o"
    ;;
install)
    [[ -f $deb ]] || fail "release-$arch-repack made no $deb_name"
    installs_and_removes "$deb"
    ;;
install-rejects)
    # The package with one file more or less, or with a maintainer script that leaves a file
    # behind or takes one away.
    dpkg-deb -R "$deb" "$work/faulty"
    case $5 in
    extra) install -m 755 /dev/null "$work/faulty/usr/bin/countdown-notes" ;;
    missing) rm "$work/faulty/usr/share/doc/countdown/copyright" ;;
    leftover | taken)
        script="$work/faulty/DEBIAN/postinst" line='touch /var/lib/countdown.state'
        [[ $5 == leftover ]] || script="$work/faulty/DEBIAN/postrm" line="[ \"\$1\" != remove ] || rm /etc/motd"
        [[ -f $script ]] || echo '#!/bin/sh' >"$script"
        sed -i "1a $line" "$script"
        chmod 755 "$script"
        ;;
    *) fail "no fault $5" ;;
    esac
    dpkg-deb --root-owner-group -b "$work/faulty" "$work/$deb_name" >/dev/null
    installs_and_removes "$work/$deb_name"
    ;;
piuparts)
    cached_root "$debian"
    command -v piuparts >/dev/null || skip "piuparts is missing: apt-get install piuparts"
    # Its sources are the root's, which name none: nothing is downloaded.
    quietly "$work/piuparts.log" piuparts "--existing-chroot=$(cache_of "$debian")" --keep-sources-list \
        --no-upgrade-test -d "$suite" "$deb"
    grep -F 'PASS:' "$work/piuparts.log"
    ;;
on-cpu | on-cpu-rejects)
    # on-cpu <arch> <Debian arch> <emulator> <root's Debian arch> <processor> <uname -m>: the
    # package installed, run and purged in a root of that Debian architecture, as that processor.
    # The guard is shown a package whose preinst refuses an ARMv6 processor.
    # The processor only for what runs in the root, not for the making of its cache.
    userland=$5 QEMU_CPU=$6 uname=$7
    [[ -f $deb ]] || fail "release-$arch-repack made no $deb_name"
    if [[ $step_name == on-cpu-rejects ]]; then
        dpkg-deb -R "$deb" "$work/faulty"
        # shellcheck disable=SC2016 # for the preinst's shell to expand
        printf '#!/bin/sh\ncase "$(uname -m)" in armv[3-6]*) echo "countdown needs ARMv7" >&2; exit 1 ;; esac\n' \
            >"$work/faulty/DEBIAN/preinst"
        chmod 755 "$work/faulty/DEBIAN/preinst"
        mkdir "$work/faulty-deb"
        deb="$work/faulty-deb/$deb_name"
        dpkg-deb --root-owner-group -b "$work/faulty" "$deb" >/dev/null
    fi
    # The remove is shown on the package's own processor by <arch>-install: here, the purge only.
    installs_and_removes "$deb" purge
    ;;
apt-install)
    # apt-install <arch> <Debian arch> <emulator> <placeholder> <line>...: the README's lines,
    # run once, add the repository; apt installs the release, which runs, without a warning.
    trap 'status=$?; stop_server; drop_root; leave "$status"' EXIT
    installs_first "${@:5}"
    apt_warns_not "$work/apt.log"
    echo "in the $debian root, the README's lines added the repository at $address; apt installed" \
        "$COUNTDOWN_DEBIAN_VERSION with no warning, which printed the countdown, its page and files as promised"
    ;;
apt-upgrade | apt-upgrade-rejects)
    # The first release installed, the next one published in its place: apt update && apt upgrade
    # installs it, every file now the new package's and none of the old one's left. The guard is
    # shown the next release with its Release dated a day before the first's.
    trap 'status=$?; stop_server; stop_agent; drop_root; leave "$status"' EXIT
    lines=("${@:5}")
    [[ $step_name == apt-upgrade ]] || lines=("${@:6}")
    installs_first "${lines[@]}"
    next=$(next_debian_version)
    first_deb=$(pool_file "$(release_folder release)" "$COUNTDOWN_DEBIAN_VERSION" "$debian")
    next_deb=$(pool_file "$(release_folder next)" "$next" "$debian")
    if [[ $step_name == apt-upgrade-rejects ]]; then
        [[ $5 == earlier ]] || fail "no fault $5"
        cp -a "$(release_folder next)" "$work/earlier"
        export GNUPGHOME="$work/gnupg"
        signing_key
        redated "$work/earlier" "$(($(release_date "$(release_folder release)") - 86400))"
        publish "$work/earlier"
    else
        publish "$(release_folder next)"
    fi
    : >"$work/apt.log"
    as_user "$work/apt.log" "sudo apt update && sudo apt upgrade"
    apt_warns_not "$work/apt.log"
    installed_as_promised "$next"
    dpkg-deb -x "$next_deb" "$work/next"
    dpkg-deb -x "$first_deb" "$work/first"
    while read -r file; do
        cmp -s "$work/next/$file" "$root/$file" || fail "$file is not the one $(basename "$next_deb") holds"
    done < <(cd "$work/next" && find . -type f)
    while read -r file; do
        [[ -e $work/next/$file || ! -e $root/$file ]] || fail "$file of $(basename "$first_deb") is left"
    done < <(cd "$work/first" && find . -type f)
    echo "apt update && apt upgrade installed $next over $COUNTDOWN_DEBIAN_VERSION, published the same day:" \
        "every file is the new package's, none of the old one's is left"
    ;;
apt-rejects)
    # apt-rejects <arch> <Debian arch> <emulator> <fault> <apt's error> <placeholder> <line>...:
    # the first release installed, then the next one published with a fault, read with lists
    # fetched afresh (with lists it verified before, apt keeps those): apt says why it refuses,
    # fails, and the release installed stays.
    trap 'status=$?; stop_server; drop_root; leave "$status"' EXIT
    installs_first "${@:7}"
    tampered="$work/tampered"
    cp -a "$(release_folder next)" "$tampered"
    next=$(next_debian_version)
    case $5 in
    index)
        # The Packages file that apt fetched, in whichever compression.
        index=$(fetched | grep -E '^Packages' | tail -n 1)
        [[ -n $index ]] || fail "apt fetched no Packages file: $(fetched | tr '\n' ' ')"
        what="byte changed in $index"
        flip_byte "$tampered/apt/$index"
        ;;
    package)
        deb=$(pool_file "$tampered" "$next" "$debian")
        what="byte changed in $(basename "$deb")"
        flip_byte "$deb"
        ;;
    key)
        what="release signed by another key"
        (
            export GNUPGHOME="$work/gnupg"
            trap stop_agent EXIT
            throwaway_key "someone else <else@localhost>"
            sign_repository "$tampered/apt"
        )
        ;;
    *) fail "no fault $5" ;;
    esac
    publish "$tampered"
    lists=("$root/var/lib/apt/lists/127.0.0.1:${port}_"*)
    [[ -f ${lists[0]} ]] || fail "apt keeps no lists of $address"
    rm "${lists[@]}"
    if in_root su - "$user" -c "sudo apt update && sudo apt upgrade" >"$work/tampered.log" 2>&1; then
        cat "$work/tampered.log"
        fail "apt took the next release with a $what: countdown is now $(installed_version)"
    fi
    said=$(grep -E "$6" "$work/tampered.log") || {
        cat "$work/tampered.log"
        fail "apt refused the next release with a $what without saying '$6'"
    }
    installed_as_promised "$COUNTDOWN_DEBIAN_VERSION"
    echo "the next release with a $what: apt said '$said', failed, and $COUNTDOWN_DEBIAN_VERSION stays"
    ;;
*) fail "no step $step_name" ;;
esac
