#!/bin/sh
# Fake converter that works: writes a small result for its input. With
# FAKE_LOG set it appends "input|output|archive copy present or absent".
here=${0%/*}
if [ -n "$FAKE_LOG" ]; then
    copy=absent
    [ -e "$here/../calibre.zip" ] && copy=present
    printf '%s|%s|%s\n' "$1" "$2" "$copy" >>"$FAKE_LOG"
fi
printf 'converted %s\n' "$1" >"$2" || exit 1
echo "Output saved to $2"
