#!/bin/bash
# Installs what is missing, builds, runs the fuzz targets briefly, then every
# test with ctest. Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
scripts/fuzz.sh "${FUZZ_SECONDS:-15}" > build/fuzz.log 2>&1 || { tail -n 40 build/fuzz.log; exit 1; }
grep -E '^== |Done [0-9]+ runs' build/fuzz.log
cd build
QT_QPA_PLATFORM=offscreen ctest -j"$(nproc)" --output-on-failure
