#!/bin/bash
# Idle CPU of each match window, held against a bare process that runs the
# same timers with empty handlers. The four processes of a run go side by
# side, each in its own network namespace, so they share whatever load the
# machine has. With several runs the table shows the medians.
#
#   bench/bench-idle.sh [seconds=10] [runs=1]
#
# Builds into $BUILD_DIR (default build-bench).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build-bench}
seconds=${1:-10}
runs=${2:-1}

cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target bench_idle >/dev/null
tool=$build/bench/bench_idle

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
export QT_LOGGING_RULES="mirelak.sound=false"
modes=(host join floor-host floor-join)

for run in $(seq "$runs"); do
    pids=()
    for mode in "${modes[@]}"; do
        scripts/in-netns.sh "$tool" "$mode" "$seconds" >"$out/$mode.$run" 2>"$out/$mode.$run.err" &
        pids+=($!)
    done
    for i in "${!modes[@]}"; do
        if ! wait "${pids[$i]}"; then
            echo "bench_idle ${modes[$i]} failed:" >&2
            cat "$out/${modes[$i]}.$run.err" >&2
            exit 1
        fi
    done
done

# values <mode> <key>: the key's value in each run of the mode, one a line
values() { for run in $(seq "$runs"); do sed -n "s/.* $2=\([^ ]*\).*/\1/p" "$out/$1.$run"; done; }
median() { sort -g | awk '{ v[NR] = $1 } END { m = int((NR + 1) / 2); print (NR % 2 ? v[m] : (v[m] + v[m + 1]) / 2) }'; }
# ratios <mode>: the mode's CPU over its floor's, per run
ratios() {
    paste <(values "$1" cpu_ms) <(values "floor-$1" cpu_ms) | awk '{ printf "%.2f\n", $1 / $2 }'
}

[ "$runs" = 1 ] || echo "medians of $runs runs"
printf '%-11s %14s %8s %12s %12s\n' mode "CPU ms/${seconds} s" "% core" "window/floor" "target"
for mode in "${modes[@]}"; do
    cpu=$(values "$mode" cpu_ms | median)
    core=$(awk -v c="$cpu" -v s="$seconds" 'BEGIN { printf "%.2f", c / (10 * s) }')
    ratio="-"
    verdict="-"
    case $mode in
    host | join)
        ratio=$(ratios "$mode" | median)
        verdict=$(awk -v r="$ratio" 'BEGIN { print (r <= 1.5 ? "<= 1.5 ok" : "<= 1.5 OVER") }')
        ;;
    esac
    printf '%-11s %14s %8s %12s %12s\n' "$mode" "$cpu" "$core" "$ratio" "$verdict"
done
if [ "$runs" != 1 ]; then
    echo
    for mode in host join; do
        echo "ratios $mode: $(ratios "$mode" | tr '\n' ' ')"
    done
fi
echo
for mode in "${modes[@]}"; do
    echo "ticks $mode (run $runs): $(sed -n 's/.* ticks=\(.*\)/\1/p' "$out/$mode.$runs")"
done
