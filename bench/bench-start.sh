#!/bin/bash
# Start-up of the built program on a virtual X display, inside a private
# network namespace, side by side with bare references built from
# bench/bench_webview.cpp:
#   - the time from process start to the start window's first paint, beside
#     a bare Qt window's first paint (target: below 300 ms, and not later
#     than an earlier build's, see BASELINE);
#   - the time from process start to the start page shown in its web view,
#     beside a bare QWebEngineView in its own process loading the same page
#     (goal: at most 0.85 of the bare web view's time);
#   - the time from process start to the splash hidden by its 4000 ms timer;
#   - where the time to the first paint goes, step by step (the steps the
#     program logs under mirelak.start, the bare window's beside them);
#   - the resident memory of the program with the start window shown, and
#     once a host window is open and the start window with its web view is
#     gone; also what the web view helper and its engine processes hold.
# The references and the program run in turn, one run of each in every
# round. Each figure is the median of the runs; beside the ratio of the
# medians stands the median of the rounds' ratios, which a machine whose
# load changes from round to round disturbs less. A process's start is the
# moment just before its exec, stamped by the shell that execs it, to the
# microsecond (the start time in /proc/<pid>/stat counts in clock ticks,
# 10 ms apart).
#
#   bench/bench-start.sh [runs=10]
#
# Builds into $BUILD_DIR (default build-bench). With BASELINE set to another
# build of the program (an earlier version, say), that one runs in every
# round as well and its times are printed beside.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${BUILD_DIR:-build-bench}")
runs=${1:-10}

if [ "${1:-}" != --inside ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$build" --target mirelak bench_window bench_webview >/dev/null
    exec scripts/in-netns.sh env BUILD_DIR="$build" RUNS="$runs" BASELINE="${BASELINE:-}" bash "$0" --inside
fi
runs=$RUNS
source tests/harness/xsession.sh
work=$(mktemp -d)
trap 'xsession_end; rm -rf "$work"' EXIT
xsession_start
xsession_lobby "$work/lobby"
export MIRELAK_DATA_FOLDER=$work/data MIRELAK_SETTINGS=$work/none.ini
export QT_LOGGING_RULES="mirelak.start.debug=true;mirelak.sound=false"

# Execs the command, first writing the time into its log ("exec at <ms>"):
# run_program runs it as its background job.
stamped() { local t=${EPOCHREALTIME/./}; echo "exec at ${t:0:-3}.${t: -3}"; exec "$@"; }
logged_ms() { sed -n "s/.*$1 at \([0-9.]*\).*/\1/p" "$2" | head -n 1; }
# Milliseconds from the process's start to the line, to a tenth.
since_start() { awk -v a="$(logged_ms exec "$2")" -v b="$(logged_ms "$1" "$2")" 'BEGIN { printf "%.1f", b - a }'; }
median() { sort -g | awk '{ v[NR] = $1 } END { m = int((NR + 1) / 2); print (NR % 2 ? v[m] : (v[m] + v[m + 1]) / 2) }'; }
# Resident and proportional set sizes in MB of the given processes, summed.
rss_mb() { local p t=0; for p in "$@"; do t=$((t + $(awk '/^VmRSS/ { print $2 }' /proc/$p/status))); done; echo $((t / 1024)); }
pss_mb() { local p t=0; for p in "$@"; do t=$((t + $(awk '/^Pss:/ { print $2 }' /proc/$p/smaps_rollup))); done; echo $((t / 1024)); }
# A process and all its descendants.
tree() { local p; echo "$1"; for p in $(pgrep -P "$1"); do tree "$p"; done; }

page_url=qrc:/pages/start.html
# Runs one process until its log holds the line; prints the time from its
# start to the time the line gives. The steps it logs (see start_steps: the
# bare window logs them, the bare web view none) go to steps.bare.
time_to() {
    local line=$1 log=$work/run.log ms pid
    shift
    run_program "$log" stamped "$@"
    pid=$program_pid
    wait_until 30 grep -qs "$line at" "$log" || { echo "$1: no \"$line\" within 30 s" >&2; cat "$log" >&2; kill $pid; exit 1; }
    ms=$(since_start "$line" "$log")
    steps_of "$log" >>"$work/steps.bare"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    echo "$ms"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

# The program's times in one run: "<first paint> <page shown> <splash hidden>";
# the splash's hiding only when asked for ("splash" after the program: the
# build measured), else "-"; the build measured's steps go to steps.program.
program_times() {
    local log=$work/program.log
    run_program "$log" stamped "$1"
    wait_until 30 grep -qs "start page shown" "$log" || { echo "$1: no page within 30 s" >&2; cat "$log" >&2; exit 1; }
    local splash=-
    if [ "${2:-}" = splash ] && wait_until 60 grep -qs "splash hidden" "$log"; then splash=$(since_start "splash hidden" "$log"); fi
    local times
    times="$(since_start "first paint" "$log") $(since_start "start page shown" "$log") $splash"
    [ "${2:-}" != splash ] || steps_of "$log" >>"$work/steps.program"
    # Ended before the times are told: the next run starts once they are.
    kill "$program_pid"
    wait "$program_pid" 2>/dev/null || true
    echo "$times"
}

# The steps from the process's start to the first paint, in order, each
# named by the logged moment that ends it and told in words. A step that a
# log lacks (the bare window has no web view) is part of its next one.
start_steps=(
    "main|static initialisation (exec to main)"
    "read-ahead started|read-ahead threads started, platform chosen"
    "application made|the application object"
    "application set up|its name and font"
    "form made|start window: its form (icon)"
    "window made|window: controls, pictures, skin"
    "web view helper started|web view helper started"
    "window made on the screen|shown: native window made"
    "web view's window made on the screen|embedded web view's window made"
    "window shown|shown: the rest (mapped)"
    "first paint|first expose, to the first paint"
)
# Logged beside them: the window's first paint done, its controls (their
# texts) included, which a bare window has hardly any of.
late_steps=("first paint done|after the first paint: its controls painted")
# One run's steps, "<moment>|<ms>" a line.
steps_of() {
    local entry
    for entry in "${start_steps[@]}" "${late_steps[@]}"; do echo "${entry%%|*}"; done \
        | awk '
            NR == FNR { wanted[$0] = 1; order[++n] = $0; next }
            match($0, / at [0-9.]+$/) {
                moment = substr($0, 1, RSTART - 1); sub(/^[a-z.]+: /, "", moment)
                if ((moment == "exec" || moment in wanted) && !(moment in at)) at[moment] = substr($0, RSTART + 4)
            }
            END {
                last = at["exec"]
                for (i = 1; i <= n; ++i) if (order[i] in at) {
                    printf "%s|%.2f\n", order[i], at[order[i]] - last
                    last = at[order[i]]
                }
            }' - "$1"
}

paint=() page=() splash=() bare_paint=() bare_page=() base_paint=() base_page=()
: >"$work/steps.program"
: >"$work/steps.bare"
for run in $(seq "$runs"); do
    bare_paint+=($(time_to "first paint" "$build/bench/bench_window"))
    bare_page+=($(time_to "page shown" "$build/bench/bench_webview" "$page_url"))
    read -r p q h < <(program_times "$build/mirelak" splash)
    paint+=("$p") page+=("$q") splash+=("$h")
    if [ -n "$BASELINE" ]; then
        read -r p q h < <(program_times "$BASELINE")
        base_paint+=("$p") base_page+=("$q")
    fi
done
m() { printf '%s\n' "$@" | median; }
# The median of the ratios a[i] / b[i] of runs of the same round: a busy
# machine slows the runs of one round alike.
round_ratio() {
    local -n a=$1 b=$2
    local i
    for i in "${!a[@]}"; do ratio "${a[$i]}" "${b[$i]}"; echo; done | median
}
# One figure: the program's median beside the bare reference's and their
# ratio (the ratio of the medians, and the median of the rounds' ratios),
# the baseline's when there is one, and the goal.
report() {
    local -n program=$2 bare=$3 base=$4
    local mp mb
    mp=$(m "${program[@]}") mb=$(m "${bare[@]}")
    echo "$1   program $mp   $5 $mb   ratio $(ratio "$mp" "$mb"), by rounds $(round_ratio "$2" "$3")"
    echo "    program runs: ${program[*]}"
    echo "    bare runs:    ${bare[*]}"
    if [ -n "$BASELINE" ]; then
        echo "    baseline:     $(m "${base[@]}")   ratio to bare $(ratio "$(m "${base[@]}")" "$mb"), by rounds $(round_ratio "$4" "$3")   runs: ${base[*]}"
        echo "    program against baseline, by rounds: $(round_ratio "$2" "$4")"
    fi
    echo "    $6"
}
echo "runs: $runs"
report "first paint ms:" paint bare_paint base_paint "bare Qt window" "target: program < 300 ms, not later than the baseline"
report "page shown ms: " page bare_page base_page "bare web view" "goal: ratio <= 0.85"
echo "splash hidden ms: $(m "${splash[@]}")   (runs: ${splash[*]})   named: 4000 ms after the window's load"

# Each step's median, the program's beside the bare window's.
step_median() { awk -F'|' -v s="$1" '$1 == s { print $2 }' "$2" | median; }
echo
echo "to the first paint, step by step (medians of the runs, ms):"
printf '  %-50s %8s %8s\n' step program bare
step_row() {
    local moment=${1%%|*} mp=- mb=-
    grep -q "^$moment|" "$work/steps.program" && mp=$(step_median "$moment" "$work/steps.program")
    grep -q "^$moment|" "$work/steps.bare" && mb=$(step_median "$moment" "$work/steps.bare")
    printf '  %-50s %8s %8s\n' "${1#*|}" "$mp" "$mb"
}
for entry in "${start_steps[@]}"; do step_row "$entry"; done
printf '  %-50s %8s %8s\n' "process start to the first paint" "$(m "${paint[@]}")" "$(m "${bare_paint[@]}")"
for entry in "${late_steps[@]}"; do step_row "$entry"; done

# Memory: the start window with its page, then a host window alone.
log=$work/memory.log
run_program "$log" "$build/mirelak"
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
