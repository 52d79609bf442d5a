#!/usr/bin/env bash
# Our ebook-convert against calibre's ebook-convert on the same books, one
# process per book as the conversion run starts it: the sample books, a
# generated book of about 1 MB in 100 chapters, one with 50 images, and the
# two largest (bench/make_epub_books.py): an epic of 37 MB of pages in 2,000
# pages and a textbook of 25 MB heavy with MathML and tables. Per book two
# rows: "native", our processor time (user + system, every thread; the
# machine is shared, so not the wall clock) over calibre's, goal at most 0.02;
# and "native-mem", our peak resident memory over calibre's, goal at most 0.1
# and at most 100 MB. Our time is the mean of five runs to the microsecond,
# our memory and calibre's figures the best of two runs (calibre once on the
# large books, where one run takes minutes). For the large books a third row,
# "native-floor", sets our time beside the least such a conversion can cost:
# libxml2 parsing the same pages plus our LZX of the same bytes
# (vellumar-floor-bench).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
root="${VELLUMAR_ROOT:?}"
ours="${VELLUMAR_BIN:?}/ebook-convert"
floor="${VELLUMAR_BIN:?}/vellumar-floor-bench"
[ -x "$ours" ] || { echo "missing $ours" >&2; exit 1; }
[ -x "$floor" ] || { echo "missing $floor" >&2; exit 1; }
calibre="$(PATH=/usr/bin:/bin command -v ebook-convert)" || { echo "calibre is not installed" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
large=(epic-2000-pages mathml-tables)
python3 "$here/make_epub_books.py" "$work/books" long-100-chapters images-50 "${large[@]}"
books=("$root"/samples/books/*.epub "$work/books/long-100-chapters.epub" "$work/books/images-50.epub")
for name in "${large[@]}"; do
    books+=("$work/books/$name.epub")
done

# measure PROGRAM BOOK RUNS: "seconds kilobytes", processor seconds and peak
# memory, the least of RUNS runs.
measure() {
    local program=$1 book=$2 runs=$3 best_s="" best_k="" i line
    for ((i = 0; i < runs; i++)); do
        rm -f "$work/out.lit"
        line=$(VELLUMAR_ENGINE=native /usr/bin/time -f '%U %S %M' "$program" "$book" "$work/out.lit" \
            2>&1 >/dev/null | tail -1)
        [ -s "$work/out.lit" ] || { echo "native: $program made no LIT of $book" >&2; exit 1; }
        set -- $line
        local s
        s=$(echo "$1 + $2" | bc -l)
        if [ -z "$best_s" ] || (($(echo "$s < $best_s" | bc -l))); then best_s=$s; fi
        if [ -z "$best_k" ] || [ "$3" -lt "$best_k" ]; then best_k=$3; fi
    done
    echo "$best_s $best_k"
}

# processor PROGRAM BOOK: the program's processor seconds on the book, the
# mean of five runs to the microsecond (hyperfine reads each run's resource
# usage; /usr/bin/time prints hundredths, a third of a small book's time).
processor() {
    VELLUMAR_ENGINE=native hyperfine -N -w 1 -r 5 --export-json "$work/runs.json" \
        "'$1' '$2' '$work/out.lit'" >/dev/null 2>&1 ||
        { echo "native: $1 failed on $2" >&2; exit 1; }
    python3 -c 'import json, sys
r = json.load(open(sys.argv[1]))["results"][0]
print("%.6f" % (r["user"] + r["system"]))' "$work/runs.json"
}

for book in "${books[@]}"; do
    name="$(basename "$book" .epub)"
    peer_runs=2
    case " ${large[*]} " in *" $name "*) peer_runs=1 ;; esac
    read -r _ ours_k < <(measure "$ours" "$book" 2)
    ours_s=$(processor "$ours" "$book")
    read -r peer_s peer_k < <(measure "$calibre" "$book" "$peer_runs")
    echo "# $name" >&2
    row native "$ours_s" "$peer_s" "<= 0.02"
    row native-mem "$(echo "$ours_k / 1024" | bc -l)" "$(echo "$peer_k / 1024" | bc -l)" \
        "<= 0.1, <= 100 MB" MB
    if [ "$peer_runs" = 1 ]; then
        read -r parse_s lzx_s page_bytes < <("$floor" "$book")
        echo "# $name: floor $parse_s s libxml2 + $lzx_s s LZX of $page_bytes page bytes" >&2
        row native-floor "$ours_s" "$(echo "$parse_s + $lzx_s" | bc -l)" "(ours / floor)"
    fi
done
