#!/bin/bash
# Screenshots of the program's windows (PNG) under a virtual X display, inside a
# private network namespace. See tools/screenshots.cpp for the scenes.
#
#   scripts/screenshots.sh [folder=screenshots]
#
# Builds into $BUILD_DIR (default build-bench).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build-bench}
folder=$(realpath -m "${1:-screenshots}")

cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target screenshots >/dev/null
mkdir -p "$folder"

export QT_QPA_PLATFORM=xcb
# The web engine refuses its sandbox as root.
[ "$(id -u)" != 0 ] || export QTWEBENGINE_DISABLE_SANDBOX=1
export QT_LOGGING_RULES="mirelak.sound=false"
scripts/in-netns.sh xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" \
    "$build/tools/screenshots" "$folder"
