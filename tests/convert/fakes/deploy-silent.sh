#!/bin/sh
# Fake converter that ends with code 0 but writes nothing.
[ -n "$FAKE_LOG" ] && printf '%s|%s|silent\n' "$1" "$2" >>"$FAKE_LOG"
echo "Nothing to do"
exit 0
