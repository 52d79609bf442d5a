#!/usr/bin/env bash
# The folder scan against find: a generated tree of 10,000 folders (100 folders
# of 100 subfolders) holding 100,000 files, one in ten an EPUB (half of those
# spelt ".EPUB"), scanned for "epub" into a list by the scan button's logic,
# and `find ROOT -iname '*.epub'` over the same tree. Both run warm, best of
# three. Goal: at most 1.5 times find, with no stretch of more than 50 ms
# between two turns of the event loop.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
bin="${VELLUMAR_BIN:?}/vellumar-bench-scan"
[ -x "$bin" ] || { echo "missing $bin" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
tree="$work/tree"
python3 - "$tree" <<'PY'
import os, sys
root = sys.argv[1]
for a in range(100):
    for b in range(100):
        folder = os.path.join(root, "shelf %02d" % a, "box-%02d" % b)
        os.makedirs(folder)
        for f in range(10):
            name = "book %d.%s" % (f, ("epub" if b % 2 else "EPUB") if f == 0 else "txt")
            with open(os.path.join(folder, name), "w") as out:
                out.write("x")
PY

find "$tree" -iname '*.epub' >/dev/null  # warm the caches for both sides
best_ours="" best_peer="" gap_worst=0 rows=0
for _ in 1 2 3; do
    start=$(now)
    read -r rows gap < <("$bin" "$tree")
    end=$(now)
    t=$(echo "$end - $start" | bc -l)
    [ -z "$best_ours" ] || [ "$(echo "$t < $best_ours" | bc -l)" = 1 ] && best_ours=$t
    [ "$(echo "$gap > $gap_worst" | bc -l)" = 1 ] && gap_worst=$gap

    start=$(now)
    found=$(find "$tree" -iname '*.epub' | wc -l)
    end=$(now)
    t=$(echo "$end - $start" | bc -l)
    [ -z "$best_peer" ] || [ "$(echo "$t < $best_peer" | bc -l)" = 1 ] && best_peer=$t
done
if [ "$rows" -ne "$found" ] || [ "$rows" -ne 10000 ]; then
    echo "scan: $rows rows, find: $found files" >&2
    exit 1
fi
row scan "$best_ours" "$best_peer" "<= 1.5, longest gap ${gap_worst} ms (<= 50)"
