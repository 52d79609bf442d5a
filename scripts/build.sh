#!/usr/bin/env bash
# Configures and builds one preset (default: "default"): scripts/build.sh [asan]
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-default}"
# Compiler output is cached (ccache, paths taken relative to the checkout), so
# a second tree, a rebuild or a later run on the same machine compiles only
# what changed (debug information may then name the folder of the checkout
# that compiled a file first).
if command -v ccache >/dev/null && [ -z "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ]; then
    export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
    export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(pwd)}" CCACHE_NOHASHDIR=1
fi
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
