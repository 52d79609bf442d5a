#!/usr/bin/env bash
# Installs what is missing, checks formatting, makes the Debian package and
# checks it with lintian, then builds and runs the whole test suite twice:
# optimised (its end-to-end tests install that package), and under the
# address and undefined-behaviour sanitizers. Then everything is built again
# without the window and the unit tests (the command line's and the unzip
# tool's among them) run there, so a library that reaches for the window
# breaks the build. Last, the programs alone are built as a release with
# clang, as a packager might, and each fuzz target runs for a short while
# (scripts/fuzz.sh). Fails when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
bash scripts/format.sh --check

# The Debian package, as a distribution builds it (dpkg-buildpackage -b -us
# -uc on a clean copy) and checked with lintian; the end-to-end tests of the
# default preset install this very package.
echo "== Debian package: build and lintian"
package_start=$SECONDS
bash scripts/package.sh build-deb
VELLUMAR_TEST_DEB=$(realpath "build-deb/vellumar_$(dpkg-parsechangelog -S Version)_$(dpkg --print-architecture).deb")
export VELLUMAR_TEST_DEB
echo "== Debian package: done in $((SECONDS - package_start)) s"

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
echo "== scripts/test.sh: everything passed in $SECONDS s"
