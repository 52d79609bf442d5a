#!/usr/bin/env bash
# Extraction against Info-ZIP unzip and bsdtar: a generated archive shaped like
# the converter archive (3,600 entries in 300 folders, 92 MiB unpacked, 47 MiB
# packed, 300 stored entries and one stored entry of 40 MiB; seed 1), extracted
# into an empty folder by `vellumar-unzip -q` (through cUnzip, folder names
# on), by `unzip -q -o` and by `bsdtar -xf`. Warm caches, best of five.
# Goal: at most 0.25 times unzip, peak memory bounded by the largest entry
# plus a fixed amount. For scale, the floor: `cp -r` of the unpacked tree,
# which creates the same files without inflating anything.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
bin="${VELLUMAR_BIN:?}/vellumar-unzip"
[ -x "$bin" ] || { echo "missing $bin" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
archive="$work/shape.zip"
python3 "$here/make_unzip_archive.py" --seed 1 "$archive"

# Wall seconds of one extraction into a fresh empty folder; the folder is
# emptied outside the timing.
timed() {
    rm -rf "$work/out"
    mkdir "$work/out"
    sync
    local start end
    start=$(now)
    "$@" >/dev/null 2>&1
    end=$(now)
    echo "$end - $start" | bc -l
}
better() { [ -z "$1" ] || [ "$(echo "$2 < $1" | bc -l)" = 1 ]; }

timed "$bin" -q "$archive" "$work/out" >/dev/null  # warm the caches
rm -rf "$work/tree"
mv "$work/out" "$work/tree"
best_ours="" best_unzip="" best_bsdtar="" best_floor=""
for _ in 1 2 3 4 5; do
    t=$(timed "$bin" -q "$archive" "$work/out")
    better "$best_ours" "$t" && best_ours=$t
    t=$(timed unzip -q -o "$archive" -d "$work/out")
    better "$best_unzip" "$t" && best_unzip=$t
    t=$(timed bsdtar -xf "$archive" -C "$work/out")
    better "$best_bsdtar" "$t" && best_bsdtar=$t
    t=$(timed cp -r "$work/tree/." "$work/out")
    better "$best_floor" "$t" && best_floor=$t
done

# Peak resident memory in MiB, ours and the largest entry's size.
rm -rf "$work/out"
peak_kb=$(/usr/bin/time -f %M "$bin" -q "$archive" "$work/out" 2>&1 >/dev/null | tail -1)
largest=$(python3 -c "import sys, zipfile; print(max(i.file_size for i in zipfile.ZipFile(sys.argv[1]).infolist()))" "$archive")

row unzip "$best_ours" "$best_unzip" "≤ 0.25"
row unzip-bsdtar "$best_ours" "$best_bsdtar" "(bsdtar, for scale)"
row unzip-floor "$best_floor" "$best_unzip" "(cp -r vs unzip, for scale)"
row unzip-mem "$(echo "$peak_kb / 1024" | bc -l)" "$(echo "$largest / 1048576" | bc -l)" \
    "peak ≤ largest entry + fixed" MiB
