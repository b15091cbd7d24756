#!/usr/bin/env bash
# Instructions per stereo frame of the engine under callgrind, for each slot set below (or
# those given as arguments, one quoted set each, effects separated by commas): 100 blocks of
# 512 frames at 48 kHz after 200 to warm up, collecting only the timed blocks. Counts do not
# move with the machine's load, so two builds can be compared while other work runs.
# Environment: BUILD_DIR (default build-bench, Release with TESSARO_BENCH=ON).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-bench}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTESSARO_BENCH=ON -DBUILD_TESTING=OFF \
  -DTESSARO_GUI=OFF >/dev/null
cmake --build "$build" -j2 --target instructions_engine >/dev/null

sets=("$@")
if [ "${#sets[@]}" -eq 0 ]; then
  sets=("" "REVERB" "SYNTHVERB" "DISTOFUZZ" "RAGECLIP" "4BAND-FUZZ" "LP FILTER"
        "4BAND-FUZZ,DISTOFUZZ,REVERB,LP FILTER")
fi
out=$(mktemp)
trap 'rm -f "$out"' EXIT
for set in "${sets[@]}"; do
  IFS=, read -r -a effects <<<"$set"
  valgrind --tool=callgrind --toggle-collect='timed*' --callgrind-out-file="$out" \
    "$build/bench/instructions_engine" "${effects[@]}" >/dev/null 2>&1
  total=$(callgrind_annotate "$out" 2>/dev/null | awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1}')
  awk -v name="${set:-NO FX}" -v total="$total" 'BEGIN { printf "%-40s %8.1f\n", name, total / 51200 }'
done
