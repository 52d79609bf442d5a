#!/bin/sh
# Fake converter that takes its time (FAKE_SLEEP seconds, 1 by default) and
# then writes a result.
[ -n "$FAKE_LOG" ] && printf '%s|%s|slow\n' "$1" "$2" >>"$FAKE_LOG"
sleep "${FAKE_SLEEP:-1}"
printf 'converted slowly %s\n' "$1" >"$2"
