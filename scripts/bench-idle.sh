#!/bin/bash
# Idle CPU of each match window, held against a bare process that runs the
# same timers with empty handlers. The four processes run side by side, each
# in its own network namespace, so they share whatever load the machine has.
#
#   scripts/bench-idle.sh [seconds=10]
#
# Builds into $BUILD_DIR (default build-bench).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build-bench}
seconds=${1:-10}

cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target bench_idle >/dev/null
tool=$build/scripts/bench_idle

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
export QT_LOGGING_RULES="mirelak.sound=false;qt.multimedia*=false"

modes=(host join floor-host floor-join)
pids=()
for mode in "${modes[@]}"; do
    scripts/in-netns.sh "$tool" "$mode" "$seconds" >"$out/$mode" 2>"$out/$mode.err" &
    pids+=($!)
done
failed=0
for i in "${!modes[@]}"; do
    if ! wait "${pids[$i]}"; then
        echo "bench_idle ${modes[$i]} failed:" >&2
        cat "$out/${modes[$i]}.err" >&2
        failed=1
    fi
done
[ "$failed" = 0 ] || exit 1

# field <mode> <key>: a value of the mode's RESULT line
field() { sed -n "s/.* $2=\([^ ]*\).*/\1/p" "$out/$1"; }

printf '%-11s %14s %9s %12s %8s\n' mode "CPU ms/${seconds} s" "% core" "ratio/floor" target
for mode in "${modes[@]}"; do
    cpu=$(field "$mode" cpu_ms)
    wall=$(field "$mode" wall_ms)
    core=$(awk -v c="$cpu" -v w="$wall" 'BEGIN { printf "%.2f", 100 * c / w }')
    ratio="-"
    target="-"
    case $mode in
    host | join)
        ratio=$(awk -v c="$cpu" -v f="$(field "floor-$mode" cpu_ms)" 'BEGIN { printf "%.2f", c / f }')
        target=$(awk -v r="$ratio" 'BEGIN { print (r <= 1.5 ? "<=1.5 ok" : "<=1.5 OVER") }')
        ;;
    esac
    printf '%-11s %14s %9s %12s %8s\n' "$mode" "$cpu" "$core" "$ratio" "$target"
done
echo
for mode in "${modes[@]}"; do
    echo "ticks $mode: $(field "$mode" ticks)"
done
