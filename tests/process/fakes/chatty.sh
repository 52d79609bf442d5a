#!/bin/sh
# A converter that writes $1 bytes of "x" to stdout, then "done" to stderr:
# far more than a pipe holds.
head -c "$1" /dev/zero | tr '\0' x
echo done >&2
