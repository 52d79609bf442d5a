#!/usr/bin/env bash
# A batch of 20 small EPUBs through the conversion run (deployment of the full
# relocatable converter archive, one converter per file, clean-up) against a
# shell loop that calls the installed ebook-convert on the same files. Goal: at
# most 1.05 times the loop plus the deployment's own time (measured here too).
# A second row, batch-native, runs the same batch with the default archive,
# our own converter, against the same loop.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
source "$here/lib.sh"
source "$here/bundle.inc"
root="${VELLUMAR_ROOT:?}"
bin="${VELLUMAR_BIN:?}/vellumar-bench-conversion"
[ -x "$bin" ] || { echo "missing $bin" >&2; exit 1; }
bundle="$(converter_bundle)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export TEMP="$work/temp"
mkdir -m 700 "$TEMP" "$work/in" "$work/ours" "$work/peer"
files=()
for i in $(seq -w 1 20); do
    f="$work/in/book $i.epub"
    python3 "$root/tests/convert/fakes/deploy-make-epub.py" "$f" "Book $i" \
        "Chapter text of book $i, long enough to be a paragraph of its own."
    files+=("$f")
done

shell_loop() {
    local f name
    for f in "${files[@]}"; do
        name="$(basename "$f")"
        ebook-convert "$f" "$work/peer/${name%.*}.lit" >/dev/null 2>&1
    done
}

deploy=$("$bin" deploy "$bundle")
rm -rf "$TEMP/calibre"
ours=$("$bin" batch "$bundle" "$work/ours" "${files[@]}")
start=$(now)
shell_loop
end=$(now)
peer=$(echo "$end - $start" | bc -l)
[ "$(ls "$work/ours" | wc -l)" -eq 20 ] || { echo "batch: not every book was converted" >&2; exit 1; }
goal=$(printf '%.2f' "$(echo "1.05 + $deploy / $peer" | bc -l)")
row batch "$ours" "$peer" "<= $goal (1.05 + deploy $(printf '%.2f' "$deploy") s)"

native_archive="$root/build/resources/converter-native.zip"
if [ -f "$native_archive" ]; then
    rm -rf "$work/native" && mkdir "$work/native"
    native=$("$bin" batch "$native_archive" "$work/native" "${files[@]}")
    [ "$(ls "$work/native" | wc -l)" -eq 20 ] ||
        { echo "batch: our converter did not convert every book" >&2; exit 1; }
    row batch-native "$native" "$peer" "<= 0.05"
fi
