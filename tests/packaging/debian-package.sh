#!/usr/bin/env bash
# Builds the Debian package from a build tree, installs it with apt-get as a
# user would, starts both commands from PATH, and removes the package again:
# debian-package.sh BUILD_DIR
set -euo pipefail
build=$(realpath "$1")
work=$(mktemp -d)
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

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1) ||
    { cat "$work/cpack.log" >&2; fail "cpack"; }
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
deb="$work/vellumar_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no $(basename "$deb") among: $(ls "$work")"

depends=$(dpkg-deb -f "$deb" Depends)
# With our converter embedded (the default) calibre is recommended, for the
# books it declines, and the converter's own libraries are named; with the
# launcher calibre is a dependency.
if grep -q '^VELLUMAR_CONVERTER:STRING=launcher' "$build/CMakeCache.txt"; then
    needed="calibre fonts-liberation libqt6widgets6 libqt6core6 libzip4 libc6"
else
    needed="libxml2 fonts-liberation libqt6widgets6 libqt6core6 libzip4 libc6"
    grep -qE "(^|, )calibre( |,|$)" <<<"$(dpkg-deb -f "$deb" Recommends)" ||
        fail "Recommends lacks calibre"
fi
for package in $needed; do
    grep -qE "(^|, )$package( |,|$)" <<<"$depends" || fail "Depends lacks $package: $depends"
done

installed=yes
DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$deb" >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log" >&2; fail "apt-get install"; }

for program in vellumar-cli vellumar; do
    path=$(PATH=/usr/bin:/bin command -v "$program") || fail "$program is not on PATH"
    [ "$path" = "/usr/bin/$program" ] || fail "$program is at $path"
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY PATH=/usr/bin:/bin "$program" --version) ||
        fail "$program --version failed"
    [[ $out == "$program (Vellumar) $version"* ]] || fail "$program --version says: $out"
done
grep -q "GPL-3.0-or-later" /usr/share/doc/vellumar/copyright || fail "copyright file"
[ -f /usr/share/vellumar/HAND-M.CUR ] && [ -d /usr/share/vellumar/Samples ] ||
    fail "the companion files are not in /usr/share/vellumar"
echo "ok: $(basename "$deb") installs, both commands start from PATH"
