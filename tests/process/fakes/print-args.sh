#!/bin/sh
# A converter that prints each argument it got on a line of its own, as <arg>.
for argument in "$@"; do
    printf '<%s>\n' "$argument"
done
