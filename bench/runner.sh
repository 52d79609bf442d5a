#!/usr/bin/env bash
# RunAndWait against the shell: 1,000 runs of /bin/true through the runner
# (start, wait in the event loop, reap) and a shell loop starting the same
# program 1,000 times. Goal: at most 1.5 times the shell loop's wall time.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
runs=1000
bin="${VELLUMAR_BIN:?}/vellumar-bench-runner"
[ -x "$bin" ] || { echo "missing $bin" >&2; exit 1; }

shell_loop() {
    local i
    for ((i = 0; i < runs; i++)); do
        /bin/true
    done
}

# Best of three for each side, measured in turn.
ours=
peer=
for _ in 1 2 3; do
    t=$("$bin" "$runs" /bin/true)
    start=$(now)
    shell_loop
    end=$(now)
    p=$(echo "$end - $start" | bc -l)
    if [ -z "$ours" ] || [ "$(echo "$t < $ours" | bc -l)" = 1 ]; then ours=$t; fi
    if [ -z "$peer" ] || [ "$(echo "$p < $peer" | bc -l)" = 1 ]; then peer=$p; fi
done
row runner "$ours" "$peer" "<= 1.5"
