#!/bin/bash
# Installs what is missing, builds, runs every test with ctest, then runs the
# fuzz targets briefly. Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
(cd build && QT_QPA_PLATFORM=offscreen ctest -j"$(nproc)" --output-on-failure)
scripts/fuzz.sh "${FUZZ_SECONDS:-15}"
