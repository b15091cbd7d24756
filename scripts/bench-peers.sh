#!/usr/bin/env bash
# Times Tessaro.lv2 against the open-source LV2 plug-ins Debian ships for the same kinds of
# effect, in one run of bench/bench_peers, and rewrites from that run the peer section at the
# top of BENCHMARKS.md and its charts in docs/ (peers.png, scaling.png).
#
#   scripts/install-peers.sh      # once: the peer plug-ins and matplotlib (apt-get)
#   scripts/bench-peers.sh        # build, run (about ten minutes on two cores), report
#
# Environment: BUILD_DIR (default build-bench), MIN_TIME (seconds per benchmark, default
# 0.5), REPETITIONS (default 3), REPORT_ONLY (redraw from the last run's JSON). Further arguments go to the benchmark program, for example
# --benchmark_filter='^whole/' to try a part; the report then covers what ran.
# Peers that are not installed are skipped and listed as such.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-bench}

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTESSARO_BENCH=ON -DBUILD_TESTING=OFF \
  -DTESSARO_GUI=OFF >/dev/null
cmake --build "$build" -j2 --target bench_peers

# The run's JSON stays in the build folder, so the report can be redrawn from it alone
# (REPORT_ONLY=1).
json="$build/bench-peers.json"
if [ -z "${REPORT_ONLY:-}" ]; then
  uptime >"$build/bench-peers.load"
  "$build/bench/bench_peers" --benchmark_min_time="${MIN_TIME:-0.5}" \
    --benchmark_repetitions="${REPETITIONS:-3}" --benchmark_report_aggregates_only=true \
    --benchmark_out="$json" --benchmark_out_format=json "$@"
  uptime >>"$build/bench-peers.load"
fi

loads=()
while IFS= read -r line; do loads+=(--load "$line"); done <"$build/bench-peers.load"
/usr/bin/python3 "$root/scripts/bench-peers-report.py" "$json" "${loads[@]}" \
  --benchmarks "$root/BENCHMARKS.md" --charts "$root/docs"
