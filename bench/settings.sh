#!/usr/bin/env bash
# 10,000 settings writes through the program's store, each saved to the INI
# file at once: typing in the output folder box, one write of "Text1" per
# keystroke, beside the other keys the program keeps. Peer: Python's
# configparser reading and rewriting the same file for each write.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
root="${VELLUMAR_ROOT:?}"
cmake --build "$root/build" --target vellumar_settings_tool >/dev/null

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
tool="$root/build/tools/vellumar_settings_tool"
"$tool" write "$scratch/Korvane.ini" Key 20
cp "$scratch/Korvane.ini" "$scratch/peer.ini"
ours=$(seconds "$tool" rewrite "$scratch/Korvane.ini" Text1 10000)
peer=$(seconds python3 - "$scratch/peer.ini" <<'PY'
import configparser, sys
path = sys.argv[1]
text = "/home/reader/"
for i in range(10000):
    text += chr(ord("a") + i % 26)
    if len(text) > 60:
        text = text[:13]
    config = configparser.ConfigParser(interpolation=None)
    config.optionxform = str
    config.read(path)
    config.set("Vellumar", "Text1", text)
    with open(path, "w") as f:
        config.write(f)
PY
)
row settings "$ours" "$peer" "< 5 ms/write"
