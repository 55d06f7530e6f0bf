#!/usr/bin/env bash
# man.sh <step> <page> [<argument>...]: the man page as the build fills it in.
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"

step=$1 page=$2
shift 2
need() { command -v "$1" >/dev/null || fail "$1 is needed for the man page's checks: apt-get install $1"; }
# The page's section given, as groff renders it for a terminal, passing bold and italic on.
section() {
    need groff
    groff -man -Tascii -P-c "$page" |
        perl -pe 's/_\x08(.)/<i>$1<\/i>/g; s/(.)\x08\1/<b>$1<\/b>/g;
                  s/<\/([bi])>( ?)<\1>/$2/g while /<\/([bi])>( ?)<\1>/; s/^ +//' |
        awk -v name="<b>$1</b>" '/^<b>[A-Z]/ {section = $0; next} section == name'
}
plain() { sed 's/<[^>]*>//g'; }

# <page> [<version> <date>]: the project's unless given.
version() {
    local v=${1:-$version} d=${2:-$release_date} th
    th=$(head -n 1 "$page")
    [[ $th == ".TH COUNTDOWN 1 $d \"countdown $v\" "* ]] || fail "$page does not carry version $v of $d: $th"
    ! grep -n '@[A-Za-z_]*@' "$page" || fail "$page has these lines not filled in"
    echo "$page: version $v of $d"
}

case $step in
version) version "$@" ;;
another-release)
    # <source page> <version> <date>: the page rendered as another release follows it.
    cmake -D "PAGE=$page" -D "OUTPUT=$work/countdown.1" -D "PROJECT_VERSION=$1" -D "COUNTDOWN_RELEASE_DATE=$2" \
        -P "$(dirname "$0")/man-render.cmake"
    page=$work/countdown.1
    version "$1" "$2"
    ;;
groff)
    # groff gives warnings without failing, so any it prints count.
    need groff
    warnings=$(groff -man -ww -z "$page" 2>&1) || fail "groff cannot read $page: $warnings"
    [[ -z $warnings ]] || fail "groff warns about $page: $warnings"
    echo "groff: no warnings"
    ;;
mandoc)
    need mandoc
    # Any warning but a date in the future: a release may be prepared before its day.
    warnings=$(mandoc -T lint "$page" 2>&1 | grep -v ': WARNING: date in the future, using it anyway: TH ') || true
    [[ -z $warnings ]] || fail "mandoc warns about $page: $warnings"
    echo "mandoc: no warnings"
    ;;
exit-status)
    # Every number under EXIT STATUS, in a tag or in the text: the program exits with 0 or 1 only.
    statuses=$(section "EXIT STATUS" | plain | grep -oE '\b[0-9]+\b' | paste -sd ' ')
    [[ $statuses == "0 1" ]] || fail "the EXIT STATUS of $page gives the statuses ${statuses:-none}, not 0 and 1"
    echo "EXIT STATUS: 0 and 1"
    ;;
diagnostics)
    # The line's literal text in bold and only its placeholder in italic, in both forms.
    diagnostics=$(section DIAGNOSTICS)
    for form in '<b>countdown: write error:</b> <i>reason</i>' '<b>countdown: write error</b>'; do
        grep -qxF "$form" <<<"$diagnostics" || fail "the DIAGNOSTICS of $page do not render $form"
    done
    echo "DIAGNOSTICS: both forms, the text in bold, the reason in italic"
    ;;
synopsis)
    synopsis=$(section SYNOPSIS | plain | awk NF)
    [[ $synopsis == countdown ]] || fail "the SYNOPSIS of $page is not just countdown: $synopsis"
    echo "SYNOPSIS: countdown"
    ;;
*) fail "no step $step" ;;
esac
