#!/bin/sh
# A fake converter whose behaviour follows the source's file name:
#   *fail*      prints progress and an error line, ends with code 3
#   *hang*      makes a temporary folder of its own (as the real one does),
#               records its pid in $FAKE_PIDS, then sleeps until it is ended
#   *stubborn*  the same, but ignores SIGTERM
#   otherwise   logs "begin OUTPUT" and "end OUTPUT" in $FAKE_LOG around a
#               pause of $FAKE_SLEEP seconds and writes "converted from SOURCE"
log=${FAKE_LOG:-/dev/null}
case "${1##*/}" in
*fail*)
    echo "1% Converting input to HTML..."
    echo "Error: the book is damaged" >&2
    exit 3
    ;;
*stubborn*)
    trap '' TERM
    mktemp -d >/dev/null
    echo $$ >>"${FAKE_PIDS:-/dev/null}"
    while :; do sleep 0.1; done
    ;;
*hang*)
    mktemp -d >/dev/null
    echo $$ >>"${FAKE_PIDS:-/dev/null}"
    exec sleep 600
    ;;
esac
echo "begin $2" >>"$log"
sleep "${FAKE_SLEEP:-0}"
printf 'converted from %s\n' "$1" >"$2" || exit 1
echo "end $2" >>"$log"
