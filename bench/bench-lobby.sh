#!/bin/bash
# The lobby's listing reader with many entries on a local FTP server, each
# figure beside its goal:
#   - entries (default 10,000): one reader run over a ready listing, from its
#     first chunk to its last step (the list, the login window's host list,
#     the probe of every entry): the longest gap between two event-loop passes
#     and the user-interface thread's CPU time; the longest gap of a whole
#     load with its transfer; each step alone, for where the time goes (the
#     probe: handing the knocks to the knock worker); and the system calls
#     alone of as many bare connection attempts, which the knock worker makes
#     on its own thread.
#   - names (default 1,000,000; 0 skips it): a window's load with a listing
#     of that many names until every step is done: the longest gap and the
#     resident memory at its peak and afterwards.
# The lobby window and the login window are shown, as when a player opened
# the lobby: the list is drawn as it grows. Medians over the runs. Beside
# each longest gap: the most CPU time the user-interface thread spent in one
# gap, the part the program held itself (on a busy machine a gap also holds
# the time the thread waited for a processor).
#
#   bench/bench-lobby.sh [entries=10000] [runs=5] [names=1000000]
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
names=${3:-1000000}

cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target bench_lobby >/dev/null
tool=$(realpath "$build/bench/bench_lobby")

out=$(mktemp)
trap 'rm -f "$out"' EXIT
export QT_LOGGING_RULES="mirelak.*.debug=false;mirelak.*.info=false"
in_namespace() {
    unshare -n sh -c 'ip link set lo up && ip link add probes type veth peer name silent &&
                      ip addr add 192.168.77.1/24 dev probes && ip link set probes up && ip link set silent up &&
                      ip route add 10.0.0.0/8 via 192.168.77.2 && exec "$0" "$@"' "$tool" "$@"
}
in_namespace "$entries" "$runs" >"$out"
if [ "$names" -gt 0 ]; then
    in_namespace --names "$names" >>"$out"
fi

# median <step> <key>
median() {
    sed -n "s/^RESULT step=$1 .* $2=\([^ ]*\).*/\1/p" "$out" | sort -g |
        awk '{ v[NR] = $1 } END { m = int((NR + 1) / 2); print (NR % 2 ? v[m] : (v[m] + v[m + 1]) / 2) }'
}
value() { sed -n "s/^RESULT step=$1 .* $2=\([^ ]*\).*/\1/p" "$out" | head -n 1; }
# verdict <value> <goal>
verdict() { awk -v v="$1" -v g="$2" 'BEGIN { print (v < g ? "goal < " g " ok" : "goal < " g " MISSED") }'; }
line() { printf '  %-52s %9s %s  %s\n' "$1" "$2" "$3" "${4:-}"; }

echo "$entries entries, medians of $runs runs"
gap=$(median reader longest_gap_ms)
cpu=$(median reader cpu_ms)
line "one reader run: longest event-loop gap" "$gap" ms "$(verdict "$gap" 16)"
line "  most user-interface thread CPU in one gap" "$(median reader longest_busy_ms)" ms
line "one reader run: user-interface thread CPU" "$cpu" ms "$(verdict "$cpu" 100)"
line "one reader run: wall time" "$(median reader wall_ms)" ms
line "load with its transfer: longest event-loop gap" "$(median arrival longest_gap_ms)" ms
for step in parse list hosts probe; do
    line "step $step alone (CPU)" "$(median "$step" cpu_ms)" ms
done
line "knock worker: socket, connect, close, as many (CPU)" "$(median syscalls cpu_ms)" ms

if [ "$names" -gt 0 ]; then
    echo "$names names, one load"
    if [ "$(value names done)" != 1 ]; then
        echo "  the load did not end within its time"
    fi
    gap=$(value names longest_gap_ms)
    peak=$(value names rss_peak_mb)
    line "longest event-loop gap" "$gap" ms "$(verdict "$gap" 50)"
    line "  most user-interface thread CPU in one gap" "$(value names longest_busy_ms)" ms
    line "resident memory at its peak" "$peak" MB "$(verdict "$peak" 400)"
    line "resident memory afterwards" "$(value names rss_after_mb)" MB
    line "entries the list got" "$(value names entries)" ""
    line "wall time of the load" "$(value names wall_ms)" ms
fi
