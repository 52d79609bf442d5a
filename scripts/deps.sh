#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
# Idempotent: packages that are already installed are skipped, and nothing is
# fetched when all of them are there. Run as root or through sudo.
set -euo pipefail

packages=(
    # tool chain
    cmake ninja-build g++ pkg-config clang-format clang-tidy git ccache
    # libraries
    qt6-base-dev libgl-dev libzip-dev libdeflate-dev libxml2-dev libicu-dev libwebp-dev libpng-dev librsvg2-dev googletest libgtest-dev
    # archives, the converter and the test display
    zip unzip libarchive-tools python3 epubcheck xvfb xauth
    # run time: calibre (the fallback for books our converter declines, and the
    # reference the tests compare against) and the metric twin of the window's Arial
    calibre fonts-liberation
    # the fallback font the window is tested with
    fonts-dejavu-core
    # the dark theme of the screenshots
    qt6-gtk-platformtheme
    # checks of the desktop files, manual pages and the Debian package
    desktop-file-utils appstream man-db groff-base dpkg-dev file
    # making the Debian package (debian/) and checking it
    debhelper fakeroot lintian
    # batch conversion at scale
    parallel
    # fuzzing (libFuzzer)
    clang libclang-rt-14-dev
)
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
