#!/usr/bin/env bash
# Installs a built package on a machine that has none of the build
# dependencies: a minimal Debian 12 system made with mmdebstrap in a scratch
# folder, entered with chroot. There `apt-get install ./vellumar_….deb` must
# pull in what the package needs, vellumar-cli must convert the sample books
# with our converter alone (calibre, only suggested, is not there), and
# `apt-get purge` must leave nothing of the package behind.
# Usage: scripts/clean-install.sh [DEB]   (default: the one in build-deb/)
# Needs root and Debian's package archive; takes a few minutes.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
deb="${1:-$(ls build-deb/vellumar_*.deb | grep -v dbgsym | head -1)}"
deb="$(realpath "$deb")"
bash scripts/deps.sh mmdebstrap >/dev/null

system="$(mktemp -d /tmp/vellumar-clean.XXXXXX)"
cleanup() {
    for mount in proc dev sys; do
        umount -l "$system/$mount" 2>/dev/null || true
    done
    rm -rf "$system"
}
trap cleanup EXIT

echo "== a minimal Debian 12 system"
mmdebstrap --variant=apt --quiet bookworm "$system" \
    "deb http://deb.debian.org/debian bookworm main" \
    "deb http://deb.debian.org/debian bookworm-updates main" \
    "deb http://deb.debian.org/debian-security bookworm-security main"
mount --bind /proc "$system/proc"
mount --bind /dev "$system/dev"
mount --bind /sys "$system/sys"
mkdir -p "$system/work/books" "$system/work/lit"
cp "$deb" "$system/work/"
cp "$root"/samples/books/*.epub "$system/work/books/"
before="$(chroot "$system" find / -xdev -path /work -prune -o -path /var/cache -prune -o \
    -path /var/lib/apt/lists -prune -o -print | sort)"

echo "== apt-get install ./$(basename "$deb")"
chroot "$system" apt-get update -q >/dev/null
chroot "$system" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -q --no-install-recommends "/work/$(basename "$deb")" >"$system/work/apt.log" 2>&1 ||
    { cat "$system/work/apt.log" >&2; exit 1; }
chroot "$system" dpkg -s calibre >/dev/null 2>&1 && { echo "calibre was pulled in" >&2; exit 1; }

echo "== converting the sample books"
chroot "$system" env HOME=/root vellumar-cli --engine native -o /work/lit /work/books
count=$(ls "$system/work/lit"/*.lit | wc -l)
[ "$count" -eq "$(ls "$system/work/books"/*.epub | wc -l)" ] ||
    { echo "only $count books were converted" >&2; exit 1; }

echo "== apt-get purge vellumar"
chroot "$system" env DEBIAN_FRONTEND=noninteractive \
    apt-get purge -y -q --auto-remove vellumar >/dev/null
after="$(chroot "$system" find / -xdev -path /work -prune -o -path /var/cache -prune -o \
    -path /var/lib/apt/lists -prune -o -print | sort)"
new="$(comm -13 <(echo "$before") <(echo "$after"))"
# Nothing of ours; of the rest, only the caches, logs and package records that
# installing and removing the dependencies leaves (and /root, the settings).
left="$(grep -i vellumar <<<"$new" || true)
$(grep -v -E '^/(root|tmp|var/log|var/lib/(apt|dpkg|systemd|ucf)|etc/ld.so.cache|usr/share/(fonts|mime|icons|glib-2.0|applications)|lib/udev|var/cache)(/|$)' <<<"$new" || true)"
left="$(sed '/^$/d' <<<"$left")"
[ -z "$left" ] || { echo "left behind after purge:" >&2; echo "$left" >&2; exit 1; }
echo "== clean install, conversion and removal: passed"
