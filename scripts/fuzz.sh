#!/usr/bin/env bash
# Builds the fuzz targets (preset "fuzz": clang, libFuzzer, address and
# undefined-behaviour sanitizers) and runs each for SECONDS (default 20),
# starting from seeds made here: the sample books and generated ones for the
# EPUB reader, our own LIT files for the LIT reader. A finding stops the
# script with the fuzzer's report; its input is left in build-fuzz/findings.
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]
# A long run of one target: bash scripts/fuzz.sh 1800 epub
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-20}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(epub convert lit lzx unzip)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

work=build-fuzz/work
mkdir -p "$work" build-fuzz/findings
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/unzip/fuzz/lsan.supp"

# Seeds for the EPUB reader: whole books (first byte 0) from the samples and
# a few generated books.
seed_books() {
    local corpus="$1"
    mkdir -p "$corpus"
    local books=(samples/books/*.epub)
    python3 bench/make_epub_books.py "$work/books" scripts svg-drawings webp-images >/dev/null
    books+=("$work"/books/*.epub)
    local i=0
    for book in "${books[@]}"; do
        [ -f "$book" ] || continue
        { printf '\0'; cat "$book"; } > "$corpus/book-$i"
        i=$((i + 1))
    done
}

for target in "${targets[@]}"; do
    program="build-fuzz/bin/vellumar-$target-fuzz"
    [ -x "$program" ] || program="$(find build-fuzz -name "vellumar-$target-fuzz" -type f | head -n 1)"
    corpus="$work/corpus-$target"
    mkdir -p "$corpus"
    if { [ "$target" = epub ] || [ "$target" = convert ]; } && [ -z "$(ls -A "$corpus")" ]; then
        seed_books "$corpus"
    fi
    echo "== fuzz $target for $seconds s"
    start=$(date +%s)
    "$program" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -max_len=262144 \
        -artifact_prefix=build-fuzz/findings/ -print_final_stats=1 "$corpus" \
        2> "$work/$target.log" || { tail -n 60 "$work/$target.log"; exit 1; }
    grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$work/$target.log" | tr '\n' ' '
    echo "($(( $(date +%s) - start )) s)"
done
