#!/usr/bin/env bash
# Installs the Debian package with apt-get as a user would, converts the
# sample books with it as an ordinary user, and removes it again:
#   debian-package.sh [DEB]
# DEB is the package scripts/package.sh made (scripts/test.sh passes the one
# it has just built and checked, through VELLUMAR_TEST_DEB); without one, the
# package is made here the same way first.
set -euo pipefail
source_dir=$(realpath "$(dirname "$0")/../..")
deb=${1:-${VELLUMAR_TEST_DEB:-}}
work=$(mktemp -d)
chmod 755 "$work"
installed=no
cleanup() {
    # Whatever state an interrupted install left, the package goes again.
    if [ "$installed" = yes ] && dpkg-query -W vellumar >/dev/null 2>&1; then
        dpkg --purge vellumar >/dev/null || echo "could not remove the vellumar package" >&2
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

if dpkg-query -W -f='${Status}' vellumar 2>/dev/null | grep -q "install ok installed"; then
    fail "a vellumar package is installed already; this test would replace it"
fi
[ "$(id -u)" -eq 0 ] || fail "installing a package needs root"

if [ -z "$deb" ]; then
    bash "$source_dir/scripts/package.sh" "$work/package" >"$work/package.log" 2>&1 ||
        { tail -n 40 "$work/package.log" >&2; fail "scripts/package.sh"; }
    deb=$(ls "$work"/package/vellumar_*.deb)
fi
[ -f "$deb" ] || fail "no package $deb"
deb=$(realpath "$deb")

# The dependencies come from dpkg-shlibdeps, for the programs and for the
# converter packed inside them, and from debian/control for the libraries
# the converter opens only when a book needs them (librsvg, libwebp,
# libpng); each package once. calibre is suggested for the books our
# converter declines.
depends=$(dpkg-deb -f "$deb" Depends)
for package in libqt6widgets6 libqt6core6 libc6 libxml2 libzip4 libdeflate0 libwebp7 \
    libpng16-16 'libicu[0-9]+' librsvg2-2 fonts-liberation; do
    grep -qE "(^|, )$package( |,|$)" <<<"$depends" || fail "Depends lacks $package: $depends"
done
twice=$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ .*//' | sort | uniq -d)
[ -z "$twice" ] || fail "Depends names twice: $twice"
grep -qE "(^|, )calibre( |,|$)" <<<"$(dpkg-deb -f "$deb" Suggests)" ||
    fail "Suggests lacks calibre"
[ -z "$(dpkg-deb -f "$deb" Recommends)" ] || fail "Recommends pulls in: $(dpkg-deb -f "$deb" Recommends)"

installed=yes
DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$deb" >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log" >&2; fail "apt-get install"; }
version=$(dpkg-deb -f "$deb" Version)

for program in vellumar-cli vellumar; do
    path=$(PATH=/usr/bin:/bin command -v "$program") || fail "$program is not on PATH"
    [ "$path" = "/usr/bin/$program" ] || fail "$program is at $path"
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY PATH=/usr/bin:/bin "$program" --version) ||
        fail "$program --version failed"
    [[ $out == "$program (Vellumar) $version"* ]] || fail "$program --version says: $out"
done
bash "$source_dir/tests/packaging/hardening.sh" --fortified /usr/bin/vellumar /usr/bin/vellumar-cli

# An ordinary user converts the samples with the converter the package carries.
home="$work/home"
mkdir -p "$home/lit"
chown -R nobody: "$home"
runuser -u nobody -- env -i PATH=/usr/bin:/bin HOME="$home" \
    vellumar-cli -q --engine native -o "$home/lit" /usr/share/vellumar/Samples >"$work/cli.log" 2>&1 ||
    { cat "$work/cli.log" >&2; fail "the installed vellumar-cli did not convert the samples"; }
samples=$(find /usr/share/vellumar/Samples -name '*.epub' | wc -l)
results=$(find "$home/lit" -name '*.lit' -size +0 | wc -l)
[ "$samples" -ge 3 ] && [ "$results" = "$samples" ] ||
    fail "$results results for $samples sample books"
# Removing the package leaves none of its files (the user's settings are in
# the user's home, where no package reaches).
dpkg-query -L vellumar >"$work/files"
DEBIAN_FRONTEND=noninteractive apt-get purge -y -q vellumar >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log" >&2; fail "apt-get purge"; }
installed=no
while read -r file; do
    [ -d "$file" ] && continue # folders others share, such as /usr/share/man/man1
    [ ! -e "$file" ] || fail "$file is left after removing the package"
done <"$work/files"
for folder in /usr/share/vellumar /usr/share/doc/vellumar; do
    [ ! -e "$folder" ] || fail "$folder is left after removing the package"
done
echo "ok: $(basename "$deb") installs, converts $results samples as a user, and goes again"
