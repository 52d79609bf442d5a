#!/bin/sh
# Fake converter that fails: some progress, an error line, a non-zero code.
[ -n "$FAKE_LOG" ] && printf '%s|%s|fails\n' "$1" "$2" >>"$FAKE_LOG"
echo "1% Converting input to HTML..."
echo "Error: the book is damaged" >&2
exit 3
