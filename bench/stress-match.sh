#!/bin/bash
# Stress of the match windows with many scripted rounds (bench/stress_match.cpp),
# in a normal build and in an AddressSanitizer build:
#   1. host and join window in one process over loopback: random clicks,
#      chat lines, the chat history and restarts;
#   2. host and join window in two processes on one X server (Xvfb), played
#      with real mouse clicks and key presses through xdotool; after every
#      round both processes must still run and both windows still be shown.
# Each part runs in a private network namespace. When PulseAudio is
# installed, a private sound server with a null sink runs there too, so the
# sound cues play as on a player's computer.
#
#   bench/stress-match.sh [pair-rounds=500] [real-rounds=60] [parallel=1]
#
# parallel runs that many one-process stresses side by side (seeds 1, 2, ...).
# Builds into build-stress/ and build-asan/.
set -euo pipefail
cd "$(dirname "$0")/.."

# Inside the namespace: starts the sound server when there is one.
soundServer() {
    command -v pulseaudio >/dev/null || return 0
    XDG_RUNTIME_DIR=$(mktemp -d)
    export XDG_RUNTIME_DIR
    chmod 700 "$XDG_RUNTIME_DIR"
    HOME=$XDG_RUNTIME_DIR pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit \
        --load=module-native-protocol-unix --load="module-null-sink sink_name=stress" \
        --load=module-always-sink >/dev/null 2>&1 &
    pids+=("$!")
    for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
    pactl set-default-sink stress
}

if [ "${1:-}" = "--pair" ]; then
    # Inside the namespace: <tool> <rounds> <seed>
    pids=()
    trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done' EXIT
    soundServer
    "$2" pair "$3" "$4"
    exit
fi

if [ "${1:-}" = "--real-input" ]; then
    # Inside the namespace: <tool> <rounds>
    tool=$2
    rounds=$3
    work=$(mktemp -d)
    pids=()
    cleanup() {
        for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
        wait 2>/dev/null || true
        rm -rf "$work"
    }
    trap cleanup EXIT
    soundServer
    display=":$((100 + RANDOM % 400))"
    Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    pids+=("$!")
    export DISPLAY=$display QT_QPA_PLATFORM=xcb
    for _ in $(seq 100); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.05; done

    start() { # start <role>: runs the tool, sets $pid and $win
        mkdir -p "$work/$1"
        MIRELAK_DATA_FOLDER="$work/$1" "$tool" "$1" >"$work/$1.log" 2>"$work/$1.err" &
        pid=$!
        pids+=("$pid")
        win=$(xdotool search --sync --onlyvisible --pid "$pid" | head -n 1)
    }
    start host; hostPid=$pid; hostWin=$win
    start join; joinPid=$pid; joinWin=$win
    xdotool windowmove "$joinWin" 600 0
    sleep 1.5   # the opening exchange: the join names itself a second after connecting

    alive() {
        for p in "$hostPid" "$joinPid"; do
            if ! kill -0 "$p" 2>/dev/null; then
                echo "round $1: process $p ended" >&2
                cat "$work"/*.log "$work"/*.err >&2
                exit 1
            fi
            if ! xdotool search --onlyvisible --pid "$p" | grep -q .; then
                echo "round $1: the window of process $p is no longer shown" >&2
                exit 1
            fi
        done
    }
    # click <window> <x> <y> in client pixels (twips / 15)
    click() { xdotool mousemove --window "$1" "$2" "$3" click 1; sleep 0.12; }
    cell() { # cell <window> <column 0-2> <row 0-2>
        click "$1" $(((2280 + 960 * $2 + 487) / 15)) $(((1320 + 960 * $3 + 487) / 15))
    }
    for round in $(seq 0 $((rounds - 1))); do
        # The side that did not score opens the next round: host, join, ...
        if [ $((round % 2)) -eq 0 ]; then first=$hostWin; second=$joinWin; else first=$joinWin; second=$hostWin; fi
        if [ $((round % 3)) -eq 2 ]; then
            click "$second" 152 321          # the chat line
            xdotool type --delay 5 "halo $round"
            xdotool key Return
            sleep 0.1
        fi
        cell "$first" 0 0; cell "$second" 1 0; cell "$first" 0 1; cell "$second" 1 1
        cell "$second" 2 2                    # not its turn: nothing happens
        cell "$first" 0 2                     # column A: the first player scores
        sleep 0.2
        alive "$round"
        click "$hostWin" 444 320              # Restart
        sleep 0.25
        alive "$round"
    done
    # Every round changed both banners (win and loss alternate).
    for role in host join; do
        n=$(grep -c '^BANNER Anda ' "$work/$role.log" || true)
        if [ "$n" -ne "$rounds" ]; then
            echo "$role window showed $n outcomes in $rounds rounds" >&2
            cat "$work/$role.log" "$work/$role.err" >&2
            exit 1
        fi
    done
    # Every third round one chat line went from the second player.
    chats=$(cat "$work/host.log" "$work/join.log" | grep -c '^CHAT msg: halo ' || true)
    if [ "$chats" -ne $((rounds / 3)) ]; then
        echo "$chats chat lines arrived, $((rounds / 3)) were typed" >&2
        exit 1
    fi
    # Closing both windows ends both programs.
    click "$joinWin" $(((5400 + 427) / 15)) $(((4680 + 127) / 15))
    click "$hostWin" $(((5400 + 427) / 15)) $(((4680 + 127) / 15))
    for p in "$hostPid" "$joinPid"; do
        wait "$p" || { echo "a program ended with $?" >&2; cat "$work"/*.err >&2; exit 1; }
    done
    if grep -h "ERROR: AddressSanitizer" "$work"/*.err; then exit 1; fi
    echo "RESULT mode=real-input rounds=$rounds ok"
    exit 0
fi

pairRounds=${1:-500}
realRounds=${2:-60}
parallel=${3:-1}
export QT_LOGGING_RULES="mirelak.sound=false"
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
build() { # build <dir> [cmake options...]
    cmake -S . -B "$1" -G Ninja "${@:2}" >/dev/null
    cmake --build "$1" --target stress_match >/dev/null
}
build build-stress
build build-asan -DCMAKE_CXX_FLAGS="-fsanitize=address -fno-omit-frame-pointer" \
    -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=address
for dir in build-stress build-asan; do
    tool=$(realpath "$dir/stress_match")
    echo "== $dir: $parallel x $pairRounds rounds in one process"
    runs=()
    for seed in $(seq "$parallel"); do
        scripts/in-netns.sh "$0" --pair "$tool" "$pairRounds" "$seed" >"$dir/stress-$seed.log" 2>&1 &
        runs+=("$!")
    done
    for i in "${!runs[@]}"; do
        wait "${runs[$i]}" || { echo "seed $((i + 1)) failed:" >&2; cat "$dir/stress-$((i + 1)).log" >&2; exit 1; }
        grep RESULT "$dir/stress-$((i + 1)).log"
    done
    echo "== $dir: $realRounds rounds with real input"
    scripts/in-netns.sh "$0" --real-input "$tool" "$realRounds"
done
