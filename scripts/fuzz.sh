#!/usr/bin/env bash
# Builds the libFuzzer targets (clang; build-fuzz/ or TESSARO_FUZZ_BUILD) and runs each one
# over its corpus in fuzz/corpus/<target>/, at the lowest priority.
#   scripts/fuzz.sh                 each target for FUZZ_RUNS executions (default 1 000 000)
#                                   or FUZZ_MAX_SECONDS, whichever ends first; figures into
#                                   RELIABILITY.md
#   scripts/fuzz.sh --seconds N     each target for N seconds (CI), a target per core, no
#                                   figures written
# FUZZ_NICE sets the priority (default 19, the lowest).
# An input that makes a target fail is copied into its corpus, so it is replayed for ever
# after; the script then fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TESSARO_FUZZ_BUILD:-"$root/build-fuzz"}
runs=${FUZZ_RUNS:-1000000}
seconds=""
if [ "${1:-}" = "--seconds" ]; then seconds=$2; shift 2; fi
targets=${FUZZ_TARGETS:-"$(cd "$root/fuzz" && ls fuzz_*.cpp | sed 's/\.cpp$//')"}

if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTESSARO_FUZZ=ON -DTESSARO_GUI=OFF -DBUILD_TESTING=OFF >"$build.configure.log"
fi
cmake --build "$build" -j"${TESSARO_JOBS:-$(nproc)}" --target fuzz_targets

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:max_malloc_fill_size=0:quarantine_size_mb=32}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# One target: its run, its log, and its row of the table in $work/<target>.row.
run_target() {
  local target=$1
  local seeds="$root/fuzz/corpus/$target"
  local corpus="$build/corpus/$target"
  local artifacts="$work/artifacts/$target/"
  local limit status elapsed start result crash
  # Targets running side by side keep their files apart.
  export HOME="$work/home/$target"
  mkdir -p "$seeds" "$corpus" "$artifacts" "$HOME"
  if [ -n "$seconds" ]; then
    limit=(-max_total_time="$seconds")
  else
    limit=(-runs="$runs")
    [ -z "${FUZZ_MAX_SECONDS:-}" ] || limit+=(-max_total_time="$FUZZ_MAX_SECONDS")
  fi
  start=$(date +%s)
  set +e
  nice -n "${FUZZ_NICE:-19}" "$build/fuzz/$target" "${limit[@]}" -max_len=4096 -timeout=20 -print_final_stats=1 \
    -artifact_prefix="$artifacts" "$corpus" "$seeds" >"$work/$target.log" 2>&1
  status=$?
  set -e
  elapsed=$(( $(date +%s) - start ))
  {
    echo "== $target"
    tail -n 25 "$work/$target.log"
  } >"$work/$target.summary"
  result=ok
  for crash in "$artifacts"*; do
    [ -e "$crash" ] || continue
    cp "$crash" "$seeds/"
    echo "$target: kept $(basename "$crash") in fuzz/corpus/$target/" >>"$work/$target.summary"
    result="FAILED (input kept in the corpus)"
  done
  if [ "$status" -ne 0 ] && [ "$result" = ok ]; then result="FAILED (exit $status)"; fi
  local done_line executions per_second coverage features corpus_size
  done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$work/$target.log" | tail -n 1 || true)
  executions=$(grep -oE 'stat::number_of_executed_units: [0-9]+' "$work/$target.log" | grep -oE '[0-9]+$' || echo "?")
  per_second=$(grep -oE 'stat::average_exec_per_sec:[[:space:]]+[0-9]+' "$work/$target.log" | grep -oE '[0-9]+$' || echo "?")
  coverage=$(echo "$done_line" | grep -oE 'cov: [0-9]+' | grep -oE '[0-9]+' || echo "?")
  features=$(echo "$done_line" | grep -oE 'ft: [0-9]+' | grep -oE '[0-9]+' || echo "?")
  corpus_size=$(echo "$done_line" | grep -oE 'corp: [0-9]+/[0-9A-Za-z]+' | sed 's/corp: //' || echo "?")
  echo "| $target | $executions | $elapsed | $per_second | $coverage | $features | $corpus_size | $result |" >"$work/$target.row"
}

# Timed runs (CI) share the cores, a target per core; the long runs for the figures go one
# at a time so each target's rate stands for itself.
parallel=1
[ -z "$seconds" ] || parallel=${TESSARO_JOBS:-$(nproc)}
running=0
for target in $targets; do
  run_target "$target" &
  running=$((running + 1))
  if [ "$running" -ge "$parallel" ]; then wait -n || true; running=$((running - 1)); fi
done
wait

failed=0
table="| target | executions | seconds | executions/s | coverage (edges) | features | corpus | result |
|---|---|---|---|---|---|---|---|"
for target in $targets; do
  cat "$work/$target.summary"
  row=$(cat "$work/$target.row")
  case $row in *FAILED*) failed=1 ;; esac
  table+=$'\n'"$row"
done

echo "$table"
if [ -z "$seconds" ]; then
  {
    echo "Command: \`scripts/fuzz.sh\` (FUZZ_RUNS=$runs${FUZZ_MAX_SECONDS:+, FUZZ_MAX_SECONDS=$FUZZ_MAX_SECONDS}, nice ${FUZZ_NICE:-19}, clang $(clang --version | head -n 1 | grep -oE '[0-9]+\.[0-9.]+' | head -n 1),"
    echo "-fsanitize=fuzzer,address,undefined; the targets load the instrumented bundle), $(date -u '+%Y-%m-%d %H:%M UTC')."
    echo "Load at the end: \`$(uptime | sed 's/^ *//')\`"
    echo
    echo "$table"
  } | python3 "$root/scripts/record-figures.py" "$root/RELIABILITY.md" "Fuzzing"
fi
exit "$failed"
