#!/bin/bash
# The FTP transfer control against hostile lobby servers: for each scenario
# the longest gap between two event-loop passes while the request runs
# (goal: under 50 ms, however long the server holds the request), the
# process's peak resident memory (goal: under 400 MB), how long the request
# took and the states it reported.
#
#   bench/bench-transfer.sh [hold-seconds=10]
#
# Scenarios: a real FTP server (pyftpdlib) listing 10,000 names; our hostile
# server withholding its final 226 reply after a listing and after an upload
# (the request ends at its time-out, hold-seconds; the lobby gives 50);
# a listing of 1,000,000 names (cut at 1 MiB); a server that never accepts
# a connection (its SYN goes unanswered), with and without the reach check
# of the start window's "Mulai".
#
# Runs in a private network namespace of its own. Builds into $BUILD_DIR
# (default build-bench).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build-bench}
hold=${1:-10}

cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target bench_transfer >/dev/null
tool=$(realpath "$build/bench/bench_transfer")

out=$(mktemp)
trap 'rm -f "$out"' EXIT
export QT_LOGGING_RULES="mirelak.*=false"
scripts/in-netns.sh "$tool" "$hold" >"$out"

# value <scenario> <key>
value() {
    awk -v s="$1" -v k="$2" '$2 == "scenario=" s {
        for (i = 3; i <= NF; i++) { n = index($i, "="); if (substr($i, 1, n - 1) == k) print substr($i, n + 1) } }' "$out"
}
verdict() { awk -v v="$1" -v goal="$2" 'BEGIN { print (v < goal ? "ok" : "MISSED") }'; }

mb() { awk -v m="$1" 'BEGIN { printf "%.1f", m * 1.048576 }'; }
printf '%-37s %8s %19s %17s %12s  %s\n' scenario "took ms" "longest gap ms" "peak RSS MB" "growth MB" states
for scenario in $(awk '$1 == "RESULT" { print substr($2, 10) }' "$out"); do
    gap=$(value "$scenario" longest_gap_ms)
    rss=$(mb "$(value "$scenario" peak_rss_mib)")
    printf '%-37s %8s %7s < 50 %-6s %6s < 400 %-3s %12s  %s\n' "$scenario" "$(value "$scenario" ms)" \
        "$gap" "$(verdict "$gap" 50)" "$rss" "$(verdict "$rss" 400)" \
        "$(mb "$(value "$scenario" peak_growth_mib)")" "$(value "$scenario" states)"
done
echo "states: 3 connecting, 4 connected, 5 requesting, 7 receiving, 11 error, 12 completed;"
echo "thrown35754: execute itself failed, the server out of reach (reach check)."
