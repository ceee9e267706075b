#!/bin/bash
# How soon the sound players answer and sound, on a PulseAudio server with a
# recorded null sink, each figure beside its goal:
#   first    the process's first "open" of a sound file (it loads the sound
#            module)
#   command  the user-interface thread's time for one cue ("prev", "play")
#   onset    from a cue's "play" to its first sound at the recorder
#   cold     a cue asked for before any server ran: from the server's
#            appearance to its sound (the output tries every 0.5 s)
#   music    the about music, from "Play" to its first sound (the first
#            time the synthesizer loads its sound font)
#   ended    the new connections to the server in the minute after a song
#            ended, nothing else playing
#   hole, memory, end: see bench/bench_sound.cpp
#
#   bench/bench-sound.sh [plays=20]
#
# Builds into $BUILD_DIR (default build-bench).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build-bench}
plays=${1:-20}

cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target bench_sound >/dev/null
export QT_LOGGING_RULES="mirelak.sound=false"
out=$(scripts/in-netns.sh "$build/bench/bench_sound" "$plays")
loops=()
trap 'kill "${loops[@]}" 2>/dev/null || true' EXIT
for _ in $(seq "$(nproc)"); do sh -c 'while :; do :; done' & loops+=($!); done
out+=$'\n'$(scripts/in-netns.sh "$build/bench/bench_sound" hole "$plays")
kill "${loops[@]}"; loops=()

field() { sed -n "s/^RESULT $1 .*$2=\([^ ]*\).*/\1/p" <<<"$out"; }
line() { # name label goal_ms value_ms
    printf '  %-34s %9s ms   goal %s ms: %s\n' "$2" "$4" "$3" \
        "$(awk -v v="$4" -v g="$3" 'BEGIN { print (v <= g ? "ok" : "MISSED") }')"
}
echo "sound players, $plays cues one at a time, $((10 * plays)) back to back"
line first "first open, loading the module" 100 "$(field first open_ms)"
line command "command, p50" 1 "$(field command p50_ms)"
line command "command, max" 1 "$(field command max_ms)"
line onset "onset, p50" 100 "$(field onset p50_ms)"
line onset "onset, p95" 100 "$(field onset p95_ms)"
line cold "cold server to sound" 1000 "$(field cold p50_ms)"
line music "music, first time" 2000 "$(field music first_ms)"
line music "music, again" 200 "$(field music again_ms)"
line hole "longest hole, every core busy" 0 "$(field hole longest_ms)"
printf '  %-34s %9s      goal 0: %s\n' "connections in the minute after a song" "$(field ended connections)" \
    "$(awk -v v="$(field ended connections)" 'BEGIN { print (v == 0 ? "ok" : "MISSED") }')"
printf '  %-34s %9s MiB  goal < +20 MiB: %s (%s MiB before)\n' "memory after 200 windows, stopped" \
    "+$(field windows grown_mib)" \
    "$(awk -v v="$(field windows grown_mib)" 'BEGIN { print (v < 20 ? "ok" : "MISSED") }')" "$(field windows before_mib)"
line end "end of a process, server stopped" 1000 "$(field end stopped_ms)"
