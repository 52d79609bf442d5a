#!/bin/sh
# A converter that runs until the file $1 appears, then exits with code $2 (0
# when omitted).
while [ ! -e "$1" ]; do
    sleep 0.01
done
exit "${2:-0}"
