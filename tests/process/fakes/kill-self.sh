#!/bin/sh
# A converter that is ended by the signal $1 (a name such as TERM or KILL).
kill -s "$1" $$
sleep 10
