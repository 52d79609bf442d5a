#!/usr/bin/env bash
# Makes the Debian package as a distribution would, from a clean copy of this
# checkout, and checks it with lintian: scripts/package.sh [OUTDIR]
# The copy and the results (vellumar_VERSION_ARCH.deb, .changes, .buildinfo)
# go to OUTDIR, build-deb/ by default. The copy keeps its place from run to run,
# so a compiler cache can serve the next build.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build-deb}")
start=$SECONDS

version=$(dpkg-parsechangelog -S Version)
source_dir="$out/vellumar-$version"
rm -rf "$source_dir"
mkdir -p "$source_dir"
# What a clean checkout holds: the tracked files and new ones not ignored,
# without build trees.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard |
        tar --null -T - --ignore-failed-read -cf - 2>/dev/null | tar -xf - -C "$source_dir"
else
    tar --exclude='./build*' --exclude='./.git' -cf - . | tar -xf - -C "$source_dir"
fi

arch=$(dpkg --print-architecture)
deb="$out/vellumar_${version}_${arch}.deb"
rm -f "$deb" "$out/vellumar_${version}_${arch}.changes"
(cd "$source_dir" && dpkg-buildpackage -b -us -uc) >"$out/build.log" 2>&1 ||
    {
        tail -n 40 "$out/build.log" >&2
        echo "package.sh: dpkg-buildpackage failed; the whole log is $out/build.log" >&2
        exit 1
    }
[ -f "$deb" ] || {
    echo "package.sh: dpkg-buildpackage made no $(basename "$deb")" >&2
    exit 1
}
# Errors and warnings fail; what we accept is overridden in debian/ with the reason.
lintian --fail-on error,warning --info "$out/vellumar_${version}_${arch}.changes"
echo "package.sh: $deb made and checked in $((SECONDS - start)) s"
