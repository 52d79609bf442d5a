#!/bin/sh
# A converter that works for $1 seconds, then creates the file $2 and exits.
sleep "$1"
: >"$2"
