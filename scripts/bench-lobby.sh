#!/bin/bash
# The lobby's listing reader with many entries on a local FTP server: the
# user-interface thread's time for one reader run (parse, both lists, the
# probe of every entry) and the longest gap between two event-loop passes
# while a listing arrives, with the time of each step. Medians over the runs.
#
#   scripts/bench-lobby.sh [entries=10000] [runs=5]
#
# Runs in a private network namespace that has, besides loopback, a veth pair
# whose far end stays silent, with the entries' addresses (10.0.0.0/8) routed
# through a gateway on it that never answers: each probe's connection attempt
# starts, as towards hosts behind a router, and goes nowhere.
# Builds into $BUILD_DIR (default build-bench).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build-bench}
entries=${1:-10000}
runs=${2:-5}

cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target bench_lobby >/dev/null
tool=$(realpath "$build/scripts/bench_lobby")

out=$(mktemp)
trap 'rm -f "$out"' EXIT
export QT_LOGGING_RULES="mirelak.*.debug=false;mirelak.*.info=false;qt.multimedia*=false"
unshare -n sh -c 'ip link set lo up && ip link add probes type veth peer name silent &&
                  ip addr add 192.168.77.1/24 dev probes && ip link set probes up && ip link set silent up &&
                  ip route add 10.0.0.0/8 via 192.168.77.2 && exec "$0" "$@"' "$tool" "$entries" "$runs" >"$out"

# median <step> <key>
median() {
    sed -n "s/^RESULT step=$1 .* $2=\([^ ]*\).*/\1/p" "$out" | sort -g |
        awk '{ v[NR] = $1 } END { m = int((NR + 1) / 2); print (NR % 2 ? v[m] : (v[m] + v[m + 1]) / 2) }'
}
verdict() { awk -v v="$1" 'BEGIN { print (v < 100 ? "< 100 ok" : "< 100 MISSED") }'; }

echo "$entries entries, medians of $runs runs"
reader=$(median reader wall_ms)
gap=$(median arrival longest_gap_ms)
printf '  %-44s %9s ms  %s\n' "one reader run (wall)" "$reader" "$(verdict "$reader")"
printf '  %-44s %9s ms\n' "one reader run (thread CPU)" "$(median reader cpu_ms)"
printf '  %-44s %9s ms  %s\n' "longest gap while the listing arrives" "$gap" "$(verdict "$gap")"
printf '  %-44s %9s ms\n' "longest gap inside one reader run" "$(median reader longest_gap_ms)"
for step in parse list hosts probe; do
    printf '  step %-39s %9s ms\n' "$step" "$(median "$step" wall_ms)"
done
