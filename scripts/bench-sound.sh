#!/bin/bash
# How soon the sound players answer and sound, on a PulseAudio server with a
# recorded null sink, each figure beside its goal:
#   command  the user-interface thread's time for one cue ("prev", "play")
#   onset    from a cue's "play" to its first sound at the recorder
#   cold     a cue asked for before any server ran: from the server's
#            appearance to its sound (the output tries every 0.5 s)
#   music    the about music, from "Play" to its first sound (the first
#            time the synthesizer loads its sound font)
#
#   scripts/bench-sound.sh [plays=20]
#
# Builds into $BUILD_DIR (default build-bench).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build-bench}
plays=${1:-20}

cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target bench_sound >/dev/null
out=$(QT_LOGGING_RULES="mirelak.sound=false" scripts/in-netns.sh "$build/scripts/bench_sound" "$plays")

field() { sed -n "s/^RESULT $1 .*$2=\([^ ]*\).*/\1/p" <<<"$out"; }
line() { # name label goal_ms value_ms
    printf '  %-34s %9s ms   goal %s ms: %s\n' "$2" "$4" "$3" \
        "$(awk -v v="$4" -v g="$3" 'BEGIN { print (v <= g ? "ok" : "MISSED") }')"
}
echo "sound players, $plays cues one at a time, $((10 * plays)) back to back"
line command "command, p50" 1 "$(field command p50_ms)"
line command "command, max" 1 "$(field command max_ms)"
line onset "onset, p50" 100 "$(field onset p50_ms)"
line onset "onset, p95" 100 "$(field onset p95_ms)"
line cold "cold server to sound" 1000 "$(field cold p50_ms)"
line music "music, first time" 2000 "$(field music first_ms)"
line music "music, again" 200 "$(field music again_ms)"
