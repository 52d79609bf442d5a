#!/usr/bin/env bash
# vellumar-cli against a shell loop: 20 small EPUBs converted by vellumar-cli
# with two converters at once (-j 2), and the same books converted by a loop
# that calls ebook-convert one file after another. Both sides include their
# whole cost (vellumar-cli also deploys and removes its converter).
# Goal: at most 0.6 times the loop's wall time on two cores.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
bin="${VELLUMAR_BIN:?}/vellumar-cli"
maker="${VELLUMAR_ROOT:?}/tests/convert/fakes/deploy-make-epub.py"
[ -x "$bin" ] || { echo "missing $bin" >&2; exit 1; }
books=20

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/books" "$work/ours" "$work/peer" "$work/tmp"
for i in $(seq -w 1 "$books"); do
    python3 "$maker" "$work/books/book $i.epub" "Book $i" "The text of chapter one, book $i."
done
# One conversion first, so that neither side pays for cold caches.
ebook-convert "$work/books/book 01.epub" "$work/warm.lit" >/dev/null 2>&1

ours_once() {
    rm -rf "$work/ours" && mkdir -p "$work/ours"
    TEMP="$work/tmp" "$bin" -q -j 2 -o "$work/ours" "$work/books"
}
peer_once() {
    local book name
    rm -rf "$work/peer" && mkdir -p "$work/peer"
    for book in "$work"/books/*.epub; do
        name=${book##*/}
        ebook-convert "$book" "$work/peer/${name%.*}.lit" >/dev/null 2>&1
    done
}

# Best of two for each side, measured in turn, so that a busy moment of the
# machine does not decide the figure.
ours=
peer=
for _ in 1 2; do
    start=$(now)
    ours_once
    end=$(now)
    t=$(echo "$end - $start" | bc -l)
    start=$(now)
    peer_once
    end=$(now)
    p=$(echo "$end - $start" | bc -l)
    if [ -z "$ours" ] || [ "$(echo "$t < $ours" | bc -l)" = 1 ]; then ours=$t; fi
    if [ -z "$peer" ] || [ "$(echo "$p < $peer" | bc -l)" = 1 ]; then peer=$p; fi
done

made_ours=$(find "$work/ours" -name '*.lit' | wc -l)
made_peer=$(find "$work/peer" -name '*.lit' | wc -l)
if [ "$made_ours" -ne "$books" ] || [ "$made_peer" -ne "$books" ]; then
    echo "parallel: expected $books results each, got $made_ours and $made_peer" >&2
    exit 1
fi
row parallel "$ours" "$peer" "<= 0.6"
