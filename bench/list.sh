#!/usr/bin/env bash
# The file list at scale: 100,000 rows appended to the real list control, then
# IsAlreadyListed for 1,000 paths (half of them absent). Peer: the same work in
# a Python list (append, then the "in" test).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
root="${VELLUMAR_ROOT:?}"
cmake --build "$root/build" --target vellumar_list_bench >/dev/null

ours=$(QT_QPA_PLATFORM=offscreen "$root/build/tools/vellumar_list_bench" 100000 1000 2>/dev/null |
    awk '{ total += $2 } END { print total }')
peer=$(python3 - <<'PY'
import time
def path(i):
    return "/home/reader/Books/Shelf %d/book number %d.epub" % (i % 97, i)
start = time.perf_counter()
rows = []
for i in range(100000):
    rows.append(path(i))
found = sum(1 for i in range(1000)
            if (path(99999 - i) if i % 2 == 0 else path(100000 + i)) in rows)
assert found == 500
print(time.perf_counter() - start)
PY
)
row list "$ours" "$peer" "< 2 s"
