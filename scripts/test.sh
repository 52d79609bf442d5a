#!/usr/bin/env bash
# Installs what is missing, checks formatting, then builds and runs the whole
# test suite twice: optimised, and under the address and undefined-behaviour
# sanitizers. Then everything is built again without the window and the unit
# tests (the command line's and the unzip tool's among them) run there, so a
# library that reaches for the window breaks the build. clang-tidy checks our
# sources against the default build (scripts/tidy.sh). Last, the programs
# alone are built as a release with clang, as a packager might, and each fuzz
# target runs for a short while (scripts/fuzz.sh). Fails when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/format.sh --check

for preset in default asan nogui; do
    echo "== build and test: $preset"
    bash scripts/build.sh "$preset"
    ctest --preset "$preset" -j 2
    if [ "$preset" = default ]; then
        echo "== clang-tidy: bug-prone and performance checks on our sources"
        bash scripts/tidy.sh build
    fi
done

echo "== build only: clang, Release, without tests"
bash scripts/build.sh clang

echo "== fuzz: each target for 20 s"
bash scripts/fuzz.sh 20
