#!/bin/sh
# Fake converter whose outcome follows the book's name: *fail* prints an error
# and ends with code 3; *calibre* says it hands the book to calibre, as ours
# does, and then writes the result; any other writes the result. Each takes
# FAKE_SLEEP seconds (none by default); with FAKE_LOG set it appends
# "input|output|mixed".
[ -n "$FAKE_LOG" ] && printf '%s|%s|mixed\n' "$1" "$2" >>"$FAKE_LOG"
sleep "${FAKE_SLEEP:-0}"
case "${1##*/}" in
*fail*)
    echo "Error: the book is damaged" >&2
    exit 3
    ;;
*calibre*)
    echo "ebook-convert: the book holds TIFF pictures; handing the book to calibre (/usr/bin/ebook-convert)"
    ;;
esac
printf 'converted %s\n' "$1" >"$2" || exit 1
echo "Output saved to $2"
