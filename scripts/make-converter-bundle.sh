#!/usr/bin/env bash
# Makes a self-contained, relocatable converter archive from the calibre that is
# installed on this machine:
#   scripts/make-converter-bundle.sh OUTPUT.zip
# The archive holds calibre's Python library folder (lib/), its resources
# folder (resources/), its ebook-convert run script (bin/) and, at the top, the
# launcher "ebook-convert" that points calibre at the unpacked copies through
# CALIBRE_PYTHON_PATH, CALIBRE_RESOURCES_PATH and CALIBRE_EXTENSIONS_PATH. Only
# the Python interpreter and the system libraries stay outside.
#
# Debian's calibre links some files to places outside its folders (fonts,
# certificates); the archive stores the files themselves, since a safe
# extractor refuses such links. The compiled modules are rewritten to be
# checked by source hash instead of time stamp, so that they stay valid
# whatever times the extractor gives the unpacked files.
#
# CALIBRE_LIB_DIR, CALIBRE_SHARE_DIR and CALIBRE_RUN_SCRIPT override where the
# installed calibre is found.
set -euo pipefail
if [ $# -ne 1 ]; then
    echo "usage: $0 OUTPUT.zip" >&2
    exit 2
fi
root="$(cd "$(dirname "$0")/.." && pwd)"
output="$1"
lib="${CALIBRE_LIB_DIR:-/usr/lib/calibre}"
share="${CALIBRE_SHARE_DIR:-/usr/share/calibre}"
runscript="${CALIBRE_RUN_SCRIPT:-/usr/bin/ebook-convert}"
for p in "$lib" "$share" "$runscript"; do
    if [ ! -e "$p" ]; then
        echo "$0: $p is missing; install calibre first (apt-get install calibre)" >&2
        exit 1
    fi
done

# The run script names the interpreter its compiled plugins were built for.
interpreter="$(head -n 1 "$runscript" | sed -n 's/^#![[:space:]]*\([^[:space:]]*\).*/\1/p')"
if [ -z "$interpreter" ] || [ ! -x "$interpreter" ]; then
    echo "$0: cannot find the interpreter named by $runscript" >&2
    exit 1
fi

stage="$(mktemp -d "${TMPDIR:-/tmp}/converter-bundle.XXXXXX")"
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/bin"
cp -R --dereference "$lib" "$stage/lib"
cp -R --dereference "$share" "$stage/resources"
cp --dereference "$runscript" "$stage/bin/ebook-convert.py"
chmod 644 "$stage/bin/ebook-convert.py"
"$interpreter" -m compileall -q -f -j 2 --invalidation-mode checked-hash "$stage/lib" >/dev/null

cat >"$stage/ebook-convert" <<LAUNCHER
#!/bin/sh
# calibre's ebook-convert from this unpacked copy: the library and resources
# beside this launcher, the system's Python interpreter.
case "\$0" in */*) here="\${0%/*}" ;; *) here=. ;; esac
here="\$(cd "\$here" && pwd -P)" || exit 1
CALIBRE_PYTHON_PATH="\$here/lib"
CALIBRE_RESOURCES_PATH="\$here/resources"
CALIBRE_EXTENSIONS_PATH="\$here/lib/calibre/plugins"
export CALIBRE_PYTHON_PATH CALIBRE_RESOURCES_PATH CALIBRE_EXTENSIONS_PATH
exec $interpreter "\$here/bin/ebook-convert.py" "\$@"
LAUNCHER
chmod 755 "$stage/ebook-convert"

mkdir -p "$(dirname "$output")"
python3 "$root/resources/make_archive.py" build "$output" \
    ebook-convert="$stage/ebook-convert" bin="$stage/bin" lib="$stage/lib" \
    resources="$stage/resources"
python3 "$root/resources/make_archive.py" check "$output"
