#!/usr/bin/env bash
# Converter deployment against copy-and-unzip: the full relocatable converter
# archive (scripts/make-converter-bundle.sh, about 3,600 entries) deployed by
# the run's statements 110 to 126 (load, write the copy, unpack with our unzip
# layer, delete the copy), and the same archive copied into the temporary
# folder and unpacked with `unzip -q -o`. Goal: at most 0.3 times the peer.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
source "$here/bundle.inc"
bin="${VELLUMAR_BIN:?}/vellumar-bench-conversion"
[ -x "$bin" ] || { echo "missing $bin" >&2; exit 1; }
bundle="$(converter_bundle)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export TEMP="$work/temp"
mkdir -m 700 "$TEMP"

ours=
peer=
for _ in 1 2 3; do
    # Checks that the converter is there before its run folder goes.
    t=$("$bin" deploy "$bundle")
    start=$(now)
    cp "$bundle" "$TEMP/calibre.zip"
    unzip -q -o "$TEMP/calibre.zip" -d "$TEMP/calibre"
    rm -f "$TEMP/calibre.zip"
    end=$(now)
    p=$(echo "$end - $start" | bc -l)
    if [ -z "$ours" ] || [ "$(echo "$t < $ours" | bc -l)" = 1 ]; then ours=$t; fi
    if [ -z "$peer" ] || [ "$(echo "$p < $peer" | bc -l)" = 1 ]; then peer=$p; fi
done
row deploy "$ours" "$peer" "<= 0.3"
