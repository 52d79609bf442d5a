#!/usr/bin/env bash
# LZX compression against calibre's compressor, on the pages of a large
# generated book (about 10 MB of varied XHTML, bench/make_lzx_book.py, seed 1).
# Ours: `vellumar-lzx-bench` (every window on its own thread, both cores);
# peer: calibre's Compressor(17) through calibre-debug, timing only the
# compress call. Best of three each. Our stream must decode with calibre's
# decoder, window by window as its LIT reader does.
# Goals: time at most 0.05 of calibre's, size at most calibre's.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
bin="${VELLUMAR_BIN:?}/vellumar-lzx-bench"
[ -x "$bin" ] || { echo "missing $bin" >&2; exit 1; }
command -v calibre-debug >/dev/null || { echo "missing calibre-debug" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
book="$work/book.xhtml"
python3 "$here/make_lzx_book.py" --seed 1 "$book"

cat >"$work/peer.py" <<'PY'
import sys, time
from calibre_extensions import lzx
data = open(sys.argv[1], "rb").read()
best = None
for _ in range(3):
    start = time.perf_counter()
    stream, table = lzx.Compressor(17).compress(data, flush=True)
    took = time.perf_counter() - start
    best = took if best is None else min(best, took)
print("%.6f %d" % (best, len(stream)))
PY
cat >"$work/check.py" <<'PY'
import sys
from calibre_extensions import lzx
stream = open(sys.argv[1], "rb").read()
frames = [int(x) for x in open(sys.argv[1] + ".frames").read().split()]
data = open(sys.argv[2], "rb").read()
starts = frames[::4]
lzx.init(17)
out = []
for k, start in enumerate(starts):
    end = starts[k + 1] if k + 1 < len(starts) else len(stream)
    lzx.reset()
    out.append(lzx.decompress(stream[start:end], min(1 << 17, len(data) - (k << 17))))
sys.exit(0 if b"".join(out) == data else 1)
PY

best_ours="" ours_size=""
for _ in 1 2 3; do
    read -r t ours_size < <("$bin" "$book" --out "$work/ours.lzx")
    [ -z "$best_ours" ] || [ "$(echo "$t < $best_ours" | bc -l)" = 1 ] && best_ours=$t
done
read -r best_peer peer_size < <(calibre-debug -e "$work/peer.py" "$book")
if ! calibre-debug -e "$work/check.py" "$work/ours.lzx" "$book"; then
    echo "lzx: calibre does not decode our stream to the book" >&2
    exit 1
fi
row lzx "$best_ours" "$best_peer" "≤ 0.05 (2 cores)"
row lzx-size "$(echo "$ours_size / 1000000" | bc -l)" "$(echo "$peer_size / 1000000" | bc -l)" "≤ 1.0" MB
