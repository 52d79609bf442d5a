#!/bin/sh
# A converter launcher on a machine without the program it launches: every
# start, the trial one included, fails the same way.
echo "ebook-convert: the converter is needed but not installed" >&2
exit 127
