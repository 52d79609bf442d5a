#!/usr/bin/env bash
# Our ebook-convert against calibre's ebook-convert on the same books, one
# process per book as the conversion run starts it: the sample books, a
# generated book of about 1 MB in 100 chapters and one with 50 images
# (bench/make_epub_books.py). Per book two rows: "native", our wall time over
# calibre's (goal at most 0.03), and "native-mem", our peak resident memory
# over calibre's (goal at most 1.0). Each side best of two runs.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
root="${VELLUMAR_ROOT:?}"
ours="${VELLUMAR_BIN:?}/ebook-convert"
[ -x "$ours" ] || { echo "missing $ours" >&2; exit 1; }
calibre="$(PATH=/usr/bin:/bin command -v ebook-convert)" || { echo "calibre is not installed" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
python3 "$here/make_epub_books.py" "$work/books" long-100-chapters images-50
books=("$root"/samples/books/*.epub "$work/books/long-100-chapters.epub" "$work/books/images-50.epub")

# measure PROGRAM BOOK: "seconds kilobytes", the best of two runs.
measure() {
    local program=$1 book=$2 best_s="" best_k="" i line
    for i in 1 2; do
        rm -f "$work/out.lit"
        line=$(VELLUMAR_ENGINE=native /usr/bin/time -f '%e %M' "$program" "$book" "$work/out.lit" \
            2>&1 >/dev/null | tail -1)
        [ -s "$work/out.lit" ] || { echo "native: $program made no LIT of $book" >&2; exit 1; }
        set -- $line
        if [ -z "$best_s" ] || (($(echo "$1 < $best_s" | bc -l))); then best_s=$1; fi
        if [ -z "$best_k" ] || [ "$2" -lt "$best_k" ]; then best_k=$2; fi
    done
    echo "$best_s $best_k"
}

for book in "${books[@]}"; do
    name="$(basename "$book" .epub)"
    read -r ours_s ours_k < <(measure "$ours" "$book")
    read -r peer_s peer_k < <(measure "$calibre" "$book")
    # /usr/bin/time reports 0.00 for the fastest runs; count them as 5 ms.
    (($(echo "$ours_s < 0.005" | bc -l))) && ours_s=0.005
    echo "# $name" >&2
    row native "$ours_s" "$peer_s" "<= 0.03"
    row native-mem "$(echo "$ours_k / 1024" | bc -l)" "$(echo "$peer_k / 1024" | bc -l)" "<= 1.0" MB
done
