#!/usr/bin/env bash
# buildinfo.sh [<fault>]: the build record published by pack-<arch> (ARCH), read by
# Debian's own deb822 reader (python3-debian) and checked against its archive, its Debian packages
# and this machine, which packed it. With a fault, a copy changed so: date, size, tool, order, or
# package or archive (one byte of the published file changed), sha256 (the .sha256 naming
# another file), text (a date in a value), role (the C library and its package left out, as a
# lookup without that role writes it), or xz (the xz library said to be dpkg's).
# shellcheck source=lib.sh
. "$(dirname "$0")/lib.sh"

fault=${1:-} debian_arch=$COUNTDOWN_ARCH_DEBIAN folder=$published
"$python" -c 'import debian.deb822' 2>/dev/null || fail "reading the record needs python3-debian: apt-get install python3-debian"

if [[ -n $fault ]]; then
    cp -r "$folder" "$work/published"
    folder="$work/published"
    chmod -R u+w "$folder"
    record="$folder/$name.buildinfo"
    case $fault in
    date) echo "Build-Date: Sun, 20 Dec 2026 00:00:00 +0000" >>"$record" ;;
    size) sed -i '/^Checksums-Sha256:/{n;s/ \([0-9]*\) / 1\1 /}' "$record" ;;
    tool) sed -i 's/^ compiler: .*/ compiler: g++-99/' "$record" ;;
    order) sed -i '/^X-Countdown-Packages:/{n;N;s/\(.*\)\n\(.*\)/\2\n\1/}' "$record" ;;
    package) flip_byte "$folder/$package" ;;
    archive) flip_byte "$folder/$name.tar.gz" ;;
    text) sed -i "s/^Version: .*/& $(release_time %F)/" "$record" ;;
    sha256) sed -i 's/  /  x/' "$folder/$name.tar.gz.sha256" ;;
    role)
        libc=$(sed -n 's/^ C library: //p' "$record")
        sed -i "/^ C library: /d; /^ $libc (= /d" "$record"
        ;;
    xz) sed -i 's/^ xz library: .*/ xz library: dpkg/' "$record" ;;
    *) fail "no fault $fault" ;;
    esac
fi

commit=$(git -C "$tree" rev-parse HEAD)
build_arch=$(dpkg --print-architecture)
dpkg-query --show --showformat='${binary:Package} ${Version}\n' >"$work/installed"
# Another architecture's packages that the cross build fetched and unpacked, rather than installed.
if [[ -n $COUNTDOWN_ARCH_FETCHED ]]; then
    fetched="$(packed_clone "$arch")/out/$preset/debian-$COUNTDOWN_ARCH_LIBRARIES"
    [[ -f $fetched/debs ]] || fail "the packing fetched no $COUNTDOWN_ARCH_LIBRARIES packages into $fetched"
    # shellcheck disable=SC2016 # dpkg-deb's format
    while read -r deb; do
        dpkg-deb --show --showformat='${Package}:${Architecture} ${Version}\n' "$fetched/$deb"
    done <"$fetched/debs" >>"$work/installed"
fi
# Packed for this machine's processor, the archive was stripped by this machine's strip, whose file
# is the diverting package's where one diverts it (binutils-multiarch does).
strip=-
if [[ $debian_arch == "$build_arch" ]]; then
    path=$(readlink -f "$(command -v strip)")
    strip=$(dpkg-divert --listpackage "$path")
    [[ -n $strip ]] || strip=$(dpkg-query --search "$path" | sed -n "s|: $path\$||p")
fi
# The package's xz compression is done by the liblzma that dpkg-deb loads.
lzma=$(ldd "$(command -v dpkg-deb)" | awk '$1 ~ /^liblzma[.]so/ { print $3 }')
[[ -n $lzma ]] || fail "dpkg-deb loads no liblzma"
xz=$(dpkg-query --search "$lzma" | sed -n "s|: $lzma\$||p" | sed 's/:.*//')
"$python" - "$folder" "$name" "$debian_arch" "$version" "$commit" "$build_arch" "$work/installed" "$strip" \
    "$tree/README.md" "$xz" <<'EOF_PY'
import hashlib, os, platform, re, sys
from debian.deb822 import BuildInfo, PkgRelation

folder, name, arch, version, commit, build_arch, installed, strip, readme, xz = sys.argv[1:]
archive = f"{name}.tar.gz"
# Every Debian package of the packing, as published, in the order of their names.
debs = sorted(file for file in os.listdir(folder) if file.endswith(".deb"))
if not debs:
    sys.exit(f"FAILED: {folder} holds no Debian package")
path = os.path.join(folder, f"{name}.buildinfo")
def wrong(field, why):
    sys.exit(f"FAILED: {path}: {field}: {why}")

with open(path, encoding="utf-8") as f:
    text = f.read()
record = BuildInfo(text)
fields = ["Source", "Binary", "Architecture", "Version", "Checksums-Md5", "Checksums-Sha1",
          "Checksums-Sha256", "Build-Architecture", "X-Countdown-Suite", "X-Countdown-Packages",
          "X-Countdown-Commit", "X-Countdown-Tools"]
if list(record.keys()) != fields:
    wrong("fields", f"{', '.join(record.keys())}, not {', '.join(fields)}")
# No dates, paths, host or user names: nothing of the machine or the moment it was packed on.
if "/" in text or re.search(r"\d\d\d\d-\d\d-\d\d|\d\d:\d\d", text):
    wrong("text", "it holds a path, a date or a time")
for field, value in [("Source", "countdown"), ("Binary", "countdown"),
                     ("Architecture", arch), ("Version", version), ("Build-Architecture", build_arch),
                     ("X-Countdown-Suite", platform.freedesktop_os_release().get("VERSION_CODENAME")),
                     ("X-Countdown-Commit", commit)]:
    if record[field] != value:
        wrong(field, f"{record[field]!r}, not {value!r}")

# The archive, then each Debian package, as published.
files = []
for file in [archive, *debs]:
    with open(os.path.join(folder, file), "rb") as f:
        files.append((file, f.read()))
data = files[0][1]
for field, key in [("Checksums-Md5", "md5"), ("Checksums-Sha1", "sha1"), ("Checksums-Sha256", "sha256")]:
    want = [{key: hashlib.new(key, d).hexdigest(), "size": str(len(d)), "name": file} for file, d in files]
    got = record[field]
    if [entry["name"] for entry in got] != [entry["name"] for entry in want]:
        wrong(field, f"it lists {', '.join(e['name'] for e in got)}, not {archive} and then {', '.join(debs)}")
    for entry, published in zip(got, want):
        if entry != published:
            wrong(field, f"{entry}, but the published {published['name']} has {published}")
with open(os.path.join(folder, f"{archive}.sha256"), encoding="utf-8") as f:
    if f.read() != f"{hashlib.sha256(data).hexdigest()}  {archive}\n":
        wrong("Checksums-Sha256", f"{archive}.sha256 gives another checksum or name")

# Each package once, sorted, at the version installed on this machine, which packed it; a package
# of another architecture than this machine's by its qualified name, as dpkg names it.
here = dict(line.split(" ", 1) for line in open(installed, encoding="utf-8").read().splitlines())
depends = []
for relation in PkgRelation.parse_relations(record["X-Countdown-Packages"]):
    if len(relation) != 1 or relation[0]["version"] is None or relation[0]["version"][0] != "=":
        wrong("X-Countdown-Packages", f"{relation} is not one package at one version")
    package, (_, wanted) = relation[0]["name"], relation[0]["version"]
    if relation[0]["archqual"]:
        package += f":{relation[0]['archqual']}"
    has = here.get(package, here.get(f"{package}:{build_arch}", "none"))
    if has != wanted:
        wrong("X-Countdown-Packages", f"{package} {wanted}, but {has} is installed")
    depends.append(package)
if not depends or depends != sorted(set(depends)):
    wrong("X-Countdown-Packages", f"{', '.join(depends)} are not each package once, sorted")

# Each tool once, named by a package listed above; every package listed provides a tool.
tools = [[part.strip() for part in line.split(": ", 1)] for line in record["X-Countdown-Tools"].strip().splitlines()]
roles = [tool[0] for tool in tools]
if any(len(tool) != 2 for tool in tools) or len(set(roles)) != len(roles):
    wrong("X-Countdown-Tools", "not one line of '<tool>: <package>' per tool")
# The tools the README says the record names: its list "(compiler, ...)", where "A and B
# libraries" are two.
listed = re.search(r"\((compiler, [^)]*)\)", " ".join(open(readme, encoding="utf-8").read().replace("`", "").split()))
if not listed:
    sys.exit(f"FAILED: {readme} has no list of the record's tools, '(compiler, ...)'")
promised = []
for item in re.split(r",\s*(?:and\s+)?", listed[1]):
    both = re.fullmatch(r"(.+) and (.+) libraries", item)
    promised += [f"{both[1]} library", f"{both[2]} library"] if both else [item]
lost, beyond = [r for r in promised if r not in roles], [r for r in roles if r not in promised]
if lost or beyond:
    wrong("X-Countdown-Tools", f"it lacks {', '.join(lost) or 'nothing'} of the README's list, "
          f"and names {', '.join(beyond) or 'nothing'} beyond it")
for role, package in tools:
    if package not in depends:
        wrong("X-Countdown-Tools", f"the {role}'s {package} is no package of X-Countdown-Packages")
# The same package, whether or not its name carries this machine's architecture.
def same(package, other):
    return package is not None and package.removesuffix(f":{build_arch}") == other.removesuffix(f":{build_arch}")
if strip != "-" and not same(dict(tools).get("strip"), strip):
    wrong("X-Countdown-Tools", f"the strip is {dict(tools).get('strip')}'s, but {strip} holds this machine's")
if not same(dict(tools).get("xz library"), xz):
    wrong("X-Countdown-Tools", f"the xz library is {dict(tools).get('xz library')}'s, but {xz} holds the one dpkg-deb loads")
if set(depends) - {package for _, package in tools}:
    wrong("X-Countdown-Packages", f"{', '.join(set(depends) - {p for _, p in tools})} provide no tool")
print(f"{path}: read as Debian's BuildInfo; {len(tools)} tools from {len(depends)} packages, "
      f"all installed here at those versions; checksums, sizes and names those of {archive}, then {', '.join(debs)}")
EOF_PY
