#!/usr/bin/env bash
# Makes docs/window.png: the main window as it looks at the first start, shown
# on a virtual X display (Xvfb) with an empty settings store and a clean home.
# Usage: scripts/screenshot.sh [OUT.png]
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
out="$(realpath -m "${1:-docs/window.png}")"
bash scripts/deps.sh
bash scripts/build.sh default >/dev/null
cmake --build build --target vellumar_screenshot >/dev/null

# A fixed scratch folder, so the picture shows the same desktop path each time.
scratch=/tmp/vellumar-screenshot
rm -rf "$scratch"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home/reader/Desktop" "$scratch/run" "$(dirname "$out")"
chmod 700 "$scratch/run"
HOME="$scratch/home/reader" XDG_CONFIG_HOME="$scratch/config" XDG_RUNTIME_DIR="$scratch/run" \
    QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" \
    "$root/build/tools/vellumar_screenshot" "$root/build/bin" "$out"
echo "$out"
