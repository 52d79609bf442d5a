#!/bin/sh
# A fake converter whose behaviour follows the source's file name:
#   --version   (the trial start before a run) says its name and ends with 0
#   *fail*      prints progress and an error line, ends with code 3
#   *partial*   writes half a result, then ends with code 3
#   *killed*    writes half a result, then is killed (SIGKILL)
#   *full*      writes more than a small disk holds, failing as a full disk makes it
#   *hang*      writes half a result, makes a temporary folder of its own (as
#               the real one does), records its pid in $FAKE_PIDS, then
#               sleeps until it is ended
#   *stubborn*  the same, but ignores SIGTERM
#   *saved*     converts, and says "Output saved to OUTPUT" as the real one does
#   *slowwrite* writes its result slowly, as the real converter writes one:
#               into the output name itself when told that it is a private
#               temporary name (VELLUMAR_PRIVATE_OUTPUT), else into a temporary
#               name of its own beside it, renamed at the end; records its
#               pid in $FAKE_PIDS half way
#   otherwise   logs "begin OUTPUT" and "end OUTPUT" in $FAKE_LOG around a
#               pause of $FAKE_SLEEP seconds and writes "converted from SOURCE"
# Every conversion records its VELLUMAR_ENGINE ("unset" without) in
# $FAKE_ENGINES when that is set.
log=${FAKE_LOG:-/dev/null}
case "${1##*/}" in
--version)
    echo "fake-convert 1.0"
    exit 0
    ;;
*fail*)
    echo "1% Converting input to HTML..."
    echo "Error: the book is damaged" >&2
    exit 3
    ;;
*partial*)
    printf 'half a result' >"$2"
    exit 3
    ;;
*killed*)
    printf 'half a result' >"$2"
    kill -KILL $$
    ;;
*full*)
    printf 'half a result' >"$2"
    head -c 4194304 /dev/zero >>"$2" || exit 1
    ;;
*slowwrite*)
    target=$2
    [ -n "$VELLUMAR_PRIVATE_OUTPUT" ] || target=$(mktemp "$2.XXXXXX")
    printf 'half a result' >"$target"
    echo $$ >>"${FAKE_PIDS:-/dev/null}"
    sleep 600
    printf ' and the rest\n' >>"$target"
    [ "$target" = "$2" ] || mv "$target" "$2"
    exit 0
    ;;
*stubborn*)
    trap '' TERM
    mktemp -d >/dev/null
    echo $$ >>"${FAKE_PIDS:-/dev/null}"
    while :; do sleep 0.1; done
    ;;
*hang*)
    printf 'half a result' >"$2"
    mktemp -d >/dev/null
    echo $$ >>"${FAKE_PIDS:-/dev/null}"
    exec sleep 600
    ;;
esac
[ -n "$FAKE_ENGINES" ] && printf '%s\n' "${VELLUMAR_ENGINE-unset}" >>"$FAKE_ENGINES"
echo "begin $2" >>"$log"
[ -n "$FAKE_ARGS" ] && printf '%s\n' "$1" >>"$FAKE_ARGS"
sleep "${FAKE_SLEEP:-0}"
printf 'converted from %s\n' "$1" >"$2" || exit 1
case "${1##*/}" in *saved*) echo "Output saved to $2" ;; esac
echo "end $2" >>"$log"
