#!/usr/bin/env bash
# Installs what is missing, checks formatting, then builds and runs the whole
# test suite twice: optimised, and under the address and undefined-behaviour
# sanitizers. Last, the programs alone are built as a release with clang, as a
# packager might, without the tests. Fails when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/format.sh --check

for preset in default asan; do
    echo "== build and test: $preset"
    bash scripts/build.sh "$preset"
    ctest --preset "$preset" -j 2
done

echo "== build only: clang, Release, without tests"
bash scripts/build.sh clang
