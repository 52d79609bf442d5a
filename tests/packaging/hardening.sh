#!/usr/bin/env bash
# Checks that programs carry the hardening of a Debian package:
#   hardening.sh [--fortified] PROGRAM...
# Each must be position-independent, have its relocations made read-only
# after loading (GNU_RELRO with immediate binding, BIND_NOW) and call the
# stack protector. With --fortified, each must also call some of the C
# library's checked functions (__memcpy_chk, __fprintf_chk, ...), which
# _FORTIFY_SOURCE puts in place of the plain ones.
set -euo pipefail
fortified=no
if [ "${1:-}" = --fortified ]; then
    fortified=yes
    shift
fi
[ $# -gt 0 ] || {
    echo "usage: hardening.sh [--fortified] PROGRAM..." >&2
    exit 2
}

failed=0
fail() {
    echo "FAIL: $*" >&2
    failed=1
    this_failed=1
}

for program in "$@"; do
    name=$(basename "$program")
    [ -f "$program" ] || {
        fail "$program does not exist"
        continue
    }
    this_failed=0
    checked=
    header=$(LC_ALL=C readelf -h "$program" 2>/dev/null) || {
        fail "$program is not an ELF program"
        continue
    }
    segments=$(LC_ALL=C readelf -lW "$program")
    dynamic=$(LC_ALL=C readelf -dW "$program")
    symbols=$(LC_ALL=C readelf --dyn-syms -W "$program")
    grep -qE 'Type:[[:space:]]+DYN' <<<"$header" || fail "$name is not position-independent"
    grep -q 'GNU_RELRO' <<<"$segments" || fail "$name has no GNU_RELRO segment"
    grep -qE '\(BIND_NOW\)|\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' <<<"$dynamic" ||
        fail "$name is not bound at once (no BIND_NOW)"
    grep -q ' __stack_chk_fail' <<<"$symbols" || fail "$name has no stack protector"
    if [ "$fortified" = yes ]; then
        checked=$(grep -oE ' __[a-z0-9_]+_chk\b' <<<"$symbols" | sort -u | tr -d ' ' | tr '\n' ' ')
        [ -n "$checked" ] || fail "$name calls none of the C library's checked functions"
    fi
    [ "$this_failed" = 1 ] || echo "ok: $name${checked:+ (checked: $checked)}"
done
exit "$failed"
