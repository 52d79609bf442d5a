#!/usr/bin/env bash
# Makes pictures of the main window after a batch of the sample books and one
# damaged file, with the failed row selected, shown on a virtual X display
# (Xvfb) with an empty settings store and a clean home; each picture has the
# batch's closing report beside it (NAME-report.png):
#   docs/window.png           the light theme with the designed font's twin
#   docs/window-dark.png      the GTK platform theme's Adwaita-dark
#   docs/window-200.png       at 200 % scale on a 1280x900 screen
#   docs/window-fallback.png  with DejaVu Sans as the only font
# Usage: scripts/screenshot.sh [OUT_FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
out="$(realpath -m "${1:-docs}")"
bash scripts/deps.sh
bash scripts/build.sh default >/dev/null
cmake --build build --target vellumar_screenshot vellumar >/dev/null

# A fixed scratch folder, so the pictures show the same desktop path each time.
scratch=/tmp/vellumar-screenshot
rm -rf "$scratch"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home/reader/Desktop" "$scratch/run" "$scratch/fonts" "$out"
chmod 700 "$scratch/run"
cat >"$scratch/fonts/fonts.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts/truetype/dejavu</dir>
  <selectfont><rejectfont><glob>*MathTeXGyre*</glob></rejectfont></selectfont>
  <cachedir>$scratch/fonts/cache</cachedir>
</fontconfig>
CONF

shot() {
    local name=$1 screen=$2
    shift 2
    rm -rf "$scratch/config"
    env HOME="$scratch/home/reader" XDG_CONFIG_HOME="$scratch/config" \
        XDG_RUNTIME_DIR="$scratch/run" TEMP="$scratch/run" QT_QPA_PLATFORM=xcb "$@" \
        xvfb-run -a -s "-screen 0 ${screen}x24 -dpi 96" \
        "$root/build/tools/vellumar_screenshot" "$root/build/bin" "$out/$name"
    echo "$out/$name"
}
shot window.png 1024x768
shot window-dark.png 1024x768 QT_QPA_PLATFORMTHEME=gtk3 GTK_THEME=Adwaita:dark
shot window-200.png 1280x900 QT_SCALE_FACTOR=2
shot window-fallback.png 1024x768 FONTCONFIG_FILE="$scratch/fonts/fonts.conf"
