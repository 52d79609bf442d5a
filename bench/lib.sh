# Shared helpers for the benchmark scripts (sourced, not run).

# Seconds since the epoch with nanoseconds.
now() { date +%s.%N; }

# Wall seconds of a command: seconds CMD ARGS...
seconds() {
    local start end
    start=$(now)
    "$@" >/dev/null 2>&1
    end=$(now)
    echo "$end - $start" | bc -l
}

# row NAME OURS PEER GOAL [UNIT]: one table row; ratio = ours / peer.
row() {
    local name=$1 ours=$2 peer=$3 goal=$4 unit=${5:-s}
    local ratio
    ratio=$(echo "scale=6; $ours / $peer" | bc -l)
    printf '%-12s | %-14s | %-14s | %-7s | %s\n' "$name" "$(printf '%.3f %s' "$ours" "$unit")" \
        "$(printf '%.3f %s' "$peer" "$unit")" "$(printf '%.3f' "$ratio")" "$goal"
}
