#!/usr/bin/env bash
# Checks what `cmake --install` puts on a system, installed into a scratch
# DESTDIR with prefix /usr: installed-files.sh BUILD_DIR CHECK
#   layout      both commands on PATH and runnable, every file in its place
#   desktop     the desktop entry and AppStream data validate and agree
#   manuals     the manual pages format cleanly and name every option
#   completion  the completion offers exactly the options of --help, folders
#               after -o, no files after --extension, and in a real
#               interactive bash quotes a folder's name without a space after
set -euo pipefail
build=$1
check=$2
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null
usr="$root/usr"
id=example.vellumar.Vellumar

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The long and short options that a program's --help lists.
help_options() {
    "$usr/bin/$1" --help | grep -oE '^ +(-[a-z], )?--[a-z-]+' | grep -oE -- '-[a-z]\b|--[a-z-]+' |
        sort -u
}

# The options a manual page describes in its OPTIONS section.
man_options() {
    gzip -dc "$usr/share/man/man1/$1.1.gz" |
        awk '/^\.SH OPTIONS/ { on = 1; next } /^\.SH/ { on = 0 } on && previous == ".TP" { print } { previous = $0 }' |
        sed 's/\\-/-/g' | grep -oE -- '(^|[ "])-[a-z]\b|--[a-z][a-z-]*' | tr -d ' "' | sort -u
}

# What the completion offers for the command line COMP_WORDS ending in the
# word being completed, one candidate a line, run in FOLDER:
#   offered FOLDER WORD...
offered() {
    local folder=$1
    shift
    (cd "$folder" && bash -c '
        source "$1"
        shift
        COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
        _vellumar_cli
        printf "%s\n" "${COMPREPLY[@]}"' _ "$usr/share/bash-completion/completions/vellumar-cli" "$@")
}

case $check in
layout)
    # The file system hierarchy: programs in bin, their data in share/vellumar,
    # nothing of ours among the libraries.
    for program in vellumar vellumar-cli; do
        [ -f "$usr/bin/$program" ] && [ ! -L "$usr/bin/$program" ] && [ -x "$usr/bin/$program" ] ||
            fail "bin/$program is not an installed program"
        out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$usr/bin/$program" --version) ||
            fail "$program --version failed"
        [[ $out == "$program (Vellumar) "* ]] || fail "$program --version says: $out"
    done
    [ ! -e "$usr/lib/vellumar" ] || fail "lib/vellumar is still installed"
    [ "$(find "$usr/share/vellumar/Samples" -name '*.epub' | wc -l)" -ge 3 ] ||
        fail "the samples are not in share/vellumar/Samples"
    # The way from bin to the data that the window program carries must lead
    # to the installed data.
    way=$(strings "$usr/bin/vellumar" | grep -x '\(\.\./\)\+share/vellumar') ||
        fail "vellumar carries no way from bin to share/vellumar"
    way=${way%%$'\n'*}
    [ "$(cd "$usr/bin/$way" && pwd)" = "$usr/share/vellumar" ] ||
        fail "vellumar's way $way from bin does not lead to share/vellumar"
    for file in \
        share/vellumar/HAND-M.CUR share/vellumar/drag.ico share/vellumar/vellumar.png \
        share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
        share/icons/hicolor/scalable/apps/$id.svg \
        share/man/man1/vellumar.1.gz share/man/man1/vellumar-cli.1.gz \
        share/bash-completion/completions/vellumar-cli share/doc/vellumar/copyright; do
        [ -s "$usr/$file" ] || fail "$file is missing"
    done
    for size in 48 64 128 256; do
        png="$usr/share/icons/hicolor/${size}x${size}/apps/$id.png"
        [ -s "$png" ] || fail "$png is missing"
        # Width and height stand at bytes 16 to 23 of a PNG file.
        read -r w h < <(od -An -tu1 -j16 -N8 "$png" |
            awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
        [ "$w.$h" = "$size.$size" ] || fail "the ${size}px icon is ${w}x$h"
    done
    grep -q '^License: GPL-3.0-or-later$' "$usr/share/doc/vellumar/copyright" ||
        fail "the copyright file names no GPL-3.0-or-later"
    ;;
desktop)
    entry="$usr/share/applications/$id.desktop"
    desktop-file-validate "$entry" || fail "desktop-file-validate"
    appstreamcli validate --no-net "$usr/share/metainfo/$id.metainfo.xml" || fail "appstreamcli"
    grep -qx 'Exec=vellumar %F' "$entry" || fail "Exec does not take files"
    grep -qx 'MimeType=application/epub+zip;' "$entry" || fail "no EPUB MIME type"
    icon=$(sed -n 's/^Icon=//p' "$entry")
    [ -e "$usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no icon named $icon"
    exec=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
    [ -x "$usr/bin/$exec" ] || fail "Exec names $exec, which is not installed"
    grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" \
        "$usr/share/metainfo/$id.metainfo.xml" || fail "the metainfo launches another entry"
    ;;
manuals)
    for program in vellumar vellumar-cli; do
        page="$usr/share/man/man1/$program.1.gz"
        warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' man --warnings -l -Tutf8 "$page" 2>&1 >/dev/null)
        [ -z "$warnings" ] || fail "$program.1: $warnings"
        text=$(LC_ALL=C.UTF-8 man -l -Tutf8 "$page" 2>/dev/null | sed 's/\x1b\[[0-9;]*m//g; s/.\x08//g')
        while read -r option; do
            grep -qe "$option" <<<"$text" || fail "$program.1 does not name $option"
        done < <(help_options "$program")
        # And the page describes no option that the program does not have.
        extra=$(comm -13 <(help_options "$program") <(man_options "$program"))
        [ -z "$extra" ] || fail "$program.1 describes options --help does not list: $extra"
        [ -n "$(man_options "$program")" ] || fail "no options found in $program.1"
    done
    ;;
completion)
    completion="$usr/share/bash-completion/completions/vellumar-cli"
    options=$(offered "$root" vellumar-cli - | grep -v '^--$' | sort -u)
    expected=$(help_options vellumar-cli)
    [ "$options" = "$expected" ] || fail "completion offers:
$options
but --help lists:
$expected"
    shelf="$root/shelf"
    mkdir -p "$shelf/books" "$shelf/My Books" && touch "$shelf/a.epub" "$shelf/b.txt"
    # After -o come folders only, and after --extension no file at all.
    folders=$(offered "$shelf" vellumar-cli -o "" | sort)
    [ "$folders" = "$(printf 'My Books\nbooks')" ] || fail "after -o the completion offers: $folders"
    extensions=$(offered "$shelf" vellumar-cli --extension "" | sort)
    [ "$extensions" = "$(printf "'*'\nepub")" ] ||
        fail "after --extension the completion offers: $extensions"
    books=$(offered "$shelf" vellumar-cli "" | sort)
    [ "$books" = "$(printf 'My Books\na.epub\nbooks')" ] || fail "for paths the completion offers: $books"
    # In a real interactive bash, with readline: a folder's name is quoted
    # and ends in "/" with no space after it, a book's name in a space.
    typed() {
        python3 "$(dirname "$0")/type-in-bash.py" "$completion" "$shelf" "$1" | tr '\n' ' '
    }
    line=$(typed 'vellumar-cli -o My\t')
    [ "$line" = "<vellumar-cli> <-o> <My Books/X> " ] || fail "-o My<Tab> gives: $line"
    line=$(typed 'vellumar-cli --beside a.\t')
    [ "$line" = "<vellumar-cli> <--beside> <a.epub> <X> " ] || fail "a.<Tab> gives: $line"
    line=$(typed 'vellumar-cli --extension e\t')
    [ "$line" = "<vellumar-cli> <--extension> <epub> <X> " ] || fail "--extension e<Tab> gives: $line"
    ;;
*)
    fail "unknown check $check"
    ;;
esac
echo "ok: $check"
