#!/bin/bash
# Start-up of the built program on a virtual X display, inside a private
# network namespace:
#   - the time from process start to the start window's first paint, to
#     the start page shown in its web view and to the splash hidden by its
#     4000 ms timer (median of the runs);
#   - the resident memory of the program with the start window shown, and
#     once a host window is open and the start window with its web view is
#     gone; also what the web view helper and its engine processes hold.
#
#   scripts/bench-start.sh [runs=10]
#
# Builds into $BUILD_DIR (default build-bench).
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${BUILD_DIR:-build-bench}")
runs=${1:-10}

if [ "${1:-}" != --inside ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$build" --target mirelak >/dev/null
    exec scripts/in-netns.sh env BUILD_DIR="$build" RUNS="$runs" bash "$0" --inside
fi
runs=$RUNS
source scripts/xsession.sh
work=$(mktemp -d)
trap 'xsession_end; rm -rf "$work"' EXIT
xsession_start
xsession_lobby "$work/lobby"
export MIRELAK_DATA_FOLDER=$work/data MIRELAK_SETTINGS=$work/none.ini
export QT_LOGGING_RULES="mirelak.start.debug=true;mirelak.sound=false"

now_ms() { date +%s%3N; }
logged_ms() { sed -n "s/.*$1 at \([0-9]*\).*/\1/p" "$2" | head -n 1; }
median() { sort -g | awk '{ v[NR] = $1 } END { m = int((NR + 1) / 2); print (NR % 2 ? v[m] : (v[m] + v[m + 1]) / 2) }'; }
# Resident and proportional set sizes in MB of the given processes, summed.
rss_mb() { local p t=0; for p in "$@"; do t=$((t + $(awk '/^VmRSS/ { print $2 }' /proc/$p/status))); done; echo $((t / 1024)); }
pss_mb() { local p t=0; for p in "$@"; do t=$((t + $(awk '/^Pss:/ { print $2 }' /proc/$p/smaps_rollup))); done; echo $((t / 1024)); }
# A process and all its descendants.
tree() { local p; echo "$1"; for p in $(pgrep -P "$1"); do tree "$p"; done; }

paint=() page=() splash=()
for run in $(seq "$runs"); do
    log=$work/run$run.log
    t0=$(now_ms)
    run_program "$build/mirelak" "$log"
    wait_until 60 grep -qs "start page shown" "$log" || { cat "$log" >&2; exit 1; }
    wait_until 60 grep -qs "splash hidden" "$log" || { cat "$log" >&2; exit 1; }
    paint+=($(($(logged_ms "first paint" "$log") - t0)))
    page+=($(($(logged_ms "start page shown" "$log") - t0)))
    splash+=($(($(logged_ms "splash hidden" "$log") - t0)))
    kill "$program_pid"
    wait "$program_pid" 2>/dev/null || true
done
echo "runs: $runs"
echo "first paint ms:       $(printf '%s\n' "${paint[@]}" | median)   (runs: ${paint[*]})"
echo "start page shown ms:  $(printf '%s\n' "${page[@]}" | median)   (runs: ${page[*]})"
echo "splash hidden ms:     $(printf '%s\n' "${splash[@]}" | median)   (runs: ${splash[*]})"
echo "target first paint < 300 ms; splash hidden 4000 ms after the window's load"

# Memory: the start window with its page, then a host window alone.
log=$work/memory.log
run_program "$build/mirelak" "$log"
pid=$program_pid
start=$(window_of "$pid")
wait_until 60 grep -qs "start page shown" "$log"
sleep 2
helper=$(pgrep -P "$pid" -x mirelak-webview)
echo
echo "with the start window shown:"
echo "  program            RSS $(rss_mb "$pid") MB   PSS $(pss_mb "$pid") MB"
echo "  web view helper    RSS $(rss_mb "$helper") MB   PSS $(pss_mb "$helper") MB"
echo "  helper and engine  RSS $(rss_mb $(tree "$helper")) MB   PSS $(pss_mb $(tree "$helper")) MB ($(tree "$helper" | wc -l) processes)"
click "$start" 191 507
login=$(window_named '^Login Mirelak Online 1.0$')
host_game "$login" Bench
window_named '^Mirelak Online :: Host IP : ' >/dev/null
wait_until 10 bash -c "! kill -0 $helper 2>/dev/null"
sleep 3
echo "with a host window open, start window and web view gone:"
echo "  program            RSS $(rss_mb "$pid") MB   PSS $(pss_mb "$pid") MB   (child processes: $(($(tree "$pid" | wc -l) - 1)))"
