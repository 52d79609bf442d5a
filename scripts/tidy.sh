#!/usr/bin/env bash
# Runs clang-tidy (the checks in .clang-tidy: bug-prone and performance) on
# our own sources, not the tests, benchmarks or generated files, two files at
# a time, from an existing build's compile commands: scripts/tidy.sh [BUILD_DIR]
# (default build/). Fails on any finding; prints how long it took.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
[ -f "$build/compile_commands.json" ] || {
    echo "no $build/compile_commands.json: build first (scripts/build.sh)" >&2
    exit 1
}
start=$SECONDS
folders='base|settings|files|process|convert|unzip|book|epub|converter|lit|filelist|samples|app|cli'
status=0
run-clang-tidy-14 -p "$build" -j 2 -quiet "^$PWD/($folders)/.*\.cpp$" >"$build/clang-tidy.log" 2>&1 ||
    status=$?
# The findings alone, without the progress lines and the per-file counts.
sed 's/\x1b\[[0-9;]*m//g' "$build/clang-tidy.log" | grep -E '^/[^ ]+:[0-9]+:[0-9]+: ' || true
echo "clang-tidy: $((SECONDS - start)) s, exit status $status (full output in $build/clang-tidy.log)"
exit $status
