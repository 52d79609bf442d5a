#!/bin/sh
# Fake converter that begins a result and does not finish it, as FAKE_BREAK
# says: "fail" ends with code 3, "kill" is killed by SIGKILL, "full" writes
# more than a small disk holds and fails as a full disk makes it, naming its
# output file.
[ -n "$FAKE_LOG" ] && printf '%s|%s|breaks\n' "$1" "$2" >>"$FAKE_LOG"
printf 'half a result' >"$2"
case "$FAKE_BREAK" in
fail)
    echo "Error: the book is damaged" >&2
    exit 3
    ;;
kill)
    kill -KILL $$
    ;;
full)
    # As the real one says it: with the name it was given, a temporary one.
    head -c 4194304 /dev/zero >>"$2" 2>/dev/null || {
        echo "ebook-convert: $2: No space left on device" >&2
        exit 1
    }
    ;;
esac
