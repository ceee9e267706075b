#!/bin/bash
# Runs end-to-end scenarios N times in a row (by hand, as root) and counts
# the passes; the output folder of each failed run is kept aside.
#   tests/e2e/repeat.sh [runs] [scenario...]     (default: 20 match failures)
# PROGRAM names another build of the program (default: build/mirelak).
set -uo pipefail
cd "$(dirname "$0")/../.."
runs="${1:-20}"
shift || true
scenarios=("$@")
[ ${#scenarios[@]} -gt 0 ] || scenarios=(match failures)
program="${PROGRAM:-build/mirelak}"
out=build/e2e-repeat
rm -rf "$out"
mkdir -p "$out"
for scenario in "${scenarios[@]}"; do
  passed=0
  sound=0
  for i in $(seq 1 "$runs"); do
    folder="$out/$scenario"
    if /usr/bin/python3 tests/e2e/run_e2e.py --program "$program" \
         --out "$folder" "$scenario" > "$out/$scenario.log" 2>&1; then
      passed=$((passed + 1))
      echo "$scenario run $i: pass"
    else
      mv "$folder" "$folder-failed-$i"
      cp "$out/$scenario.log" "$folder-failed-$i/run.log"
      folder="$folder-failed-$i"
      echo "$scenario run $i: FAIL (kept in $folder)"
    fi
    cp "$folder/report.json" "$out/$scenario-report-$i.json" 2>/dev/null || true
    if [ "$scenario" = match ] && /usr/bin/python3 tests/e2e/run_e2e.py \
         --sound-verdict "$folder/report.json" > /dev/null; then
      sound=$((sound + 1))
    fi
  done
  echo "$scenario: $passed of $runs runs passed"
  if [ "$scenario" = match ]; then
    echo "sound checks: all passed in $sound of $runs match runs"
  fi
done
