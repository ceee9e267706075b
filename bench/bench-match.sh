#!/bin/bash
# Move latency of a connected host and join window, the timed steps of a
# match beside their named times, then the idle CPU of the
# connected pair held against bare processes that run the same timers with
# empty handlers. The idle part runs four set-ups side by side, each in its
# own network namespace:
#   pair        host and join window in one process
#   floor-pair  both windows' timers in one process
#   two-process host and join window in two processes (one namespace)
#   two-floors  each window's timers in a process of its own
#
#   bench/bench-match.sh [rounds=100] [seconds=10]
#
# Builds into $BUILD_DIR (default build-bench).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build-bench}
rounds=${1:-100}
seconds=${2:-10}

cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target bench_match >/dev/null
tool=$(realpath "$build/bench/bench_match")

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
export QT_LOGGING_RULES="mirelak.sound=false"

# run <name> <command...>: in the background, output to $out/<name>
run() {
    local name=$1
    shift
    scripts/in-netns.sh "$@" >"$out/$name" 2>"$out/$name.err" &
    eval "pid_$name=$!"
}
# check <name>: waits for it, shows its errors when it failed
check() {
    local pid
    eval "pid=\$pid_$1"
    if ! wait "$pid"; then
        echo "$1 failed:" >&2
        cat "$out/$1.err" >&2
        exit 1
    fi
}

echo "latency: $rounds rounds (host move, join move, restart), random pause before each click"
run latency "$tool" latency "$rounds"
check latency
printf '  %-13s %5s %8s %8s %8s %8s\n' moves n p50_ms p95_ms max_ms mean_ms
sed -n 's/^RESULT mode=latency moves=\([^ ]*\) n=\([^ ]*\) p50_ms=\([^ ]*\) p95_ms=\([^ ]*\) max_ms=\([^ ]*\) mean_ms=\([^ ]*\)/\1 \2 \3 \4 \5 \6/p' \
    "$out/latency" | while read -r moves n p50 p95 max mean; do
    printf '  %-13s %5s %8s %8s %8s %8s\n' "$moves" "$n" "$p50" "$p95" "$max" "$mean"
done
p95=$(sed -n 's/.*moves=all .*p95_ms=\([^ ]*\).*/\1/p' "$out/latency")
awk -v p="$p95" 'BEGIN { printf "  target p95 < 12 ms: %s\n", (p < 12 ? "ok" : "MISSED") }'

echo
echo "timed steps: 5 rounds of an opening and a chat; never sooner than named, how much later"
run timings "$tool" timings 5
check timings
printf '  %-20s %8s %8s %8s\n' step goal_ms p50_ms max_ms
sed -n 's/^RESULT mode=timings step=\([^ ]*\) n=[^ ]* goal_ms=\([^ ]*\) p50_ms=\([^ ]*\) max_ms=\([^ ]*\)/\1 \2 \3 \4/p' \
    "$out/timings" | while read -r step goal p50 max; do
    printf '  %-20s %8s %8s %8s\n' "$step" "$goal" "$p50" "$max"
done

echo
echo "idle: $seconds s, side by side"
run pair "$tool" pair "$seconds"
run floor_pair "$tool" floor-pair "$seconds"
run two_process sh -c "'$tool' host $seconds & '$tool' join $seconds; wait"
run two_floors sh -c "'$tool' floor-host $seconds & '$tool' floor-join $seconds; wait"
for name in pair floor_pair two_process two_floors; do
    check "$name"
done

# cpu <name>: CPU ms of the set-up, summed over its processes
cpu() { sed -n 's/.* cpu_ms=\([^ ]*\).*/\1/p' "$out/$1" | awk '{ s += $1 } END { printf "%.1f", s }'; }
printf '  %-26s %14s %8s %14s %7s\n' set-up "CPU ms/${seconds} s" "% core" "floor ms" ratio
for pair in "pair floor_pair one process" "two_process two_floors two processes"; do
    read -r name floor label <<<"$pair"
    c=$(cpu "$name")
    f=$(cpu "$floor")
    printf '  %-26s %14s %8s %14s %7s\n' "$label" "$c" \
        "$(awk -v c="$c" -v s="$seconds" 'BEGIN { printf "%.2f", c / (10 * s) }')" "$f" \
        "$(awk -v c="$c" -v f="$f" 'BEGIN { printf "%.2f", c / f }')"
done
echo
grep -h RESULT "$out/pair" "$out/floor_pair" "$out/two_process" "$out/two_floors" | sed 's/^RESULT /  /'
