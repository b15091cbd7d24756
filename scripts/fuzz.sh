#!/usr/bin/env bash
# Builds the libFuzzer targets (clang; build-fuzz/ or TESSARO_FUZZ_BUILD) and runs each one
# over its corpus in fuzz/corpus/<target>/, at the lowest priority, one after another.
#   scripts/fuzz.sh                 each target for FUZZ_RUNS executions (default 1 000 000)
#                                   or FUZZ_MAX_SECONDS, whichever ends first; figures into
#                                   RELIABILITY.md
#   scripts/fuzz.sh --seconds N     each target for N seconds (CI), no figures written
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
export HOME="$work/home"
mkdir -p "$HOME"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:max_malloc_fill_size=0:quarantine_size_mb=32}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

failed=0
table="| target | executions | seconds | executions/s | coverage (edges) | features | corpus | result |
|---|---|---|---|---|---|---|---|"
for target in $targets; do
  seeds="$root/fuzz/corpus/$target"
  corpus="$build/corpus/$target"
  artifacts="$work/artifacts/$target/"
  mkdir -p "$seeds" "$corpus" "$artifacts"
  if [ -n "$seconds" ]; then
    limit=(-max_total_time="$seconds")
  else
    limit=(-runs="$runs")
    [ -z "${FUZZ_MAX_SECONDS:-}" ] || limit+=(-max_total_time="$FUZZ_MAX_SECONDS")
  fi
  echo "== $target"
  start=$(date +%s)
  set +e
  nice -n 19 "$build/fuzz/$target" "${limit[@]}" -max_len=4096 -timeout=20 -print_final_stats=1 \
    -artifact_prefix="$artifacts" "$corpus" "$seeds" >"$work/$target.log" 2>&1
  status=$?
  set -e
  elapsed=$(( $(date +%s) - start ))
  tail -n 25 "$work/$target.log"
  result=ok
  for crash in "$artifacts"*; do
    [ -e "$crash" ] || continue
    cp "$crash" "$seeds/"
    echo "$target: kept $(basename "$crash") in fuzz/corpus/$target/"
    result="FAILED (input kept in the corpus)"
  done
  if [ "$status" -ne 0 ]; then failed=1; [ "$result" = ok ] && result="FAILED (exit $status)"; fi
  done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$work/$target.log" | tail -n 1 || true)
  executions=$(grep -oE 'stat::number_of_executed_units: [0-9]+' "$work/$target.log" | grep -oE '[0-9]+$' || echo "?")
  per_second=$(grep -oE 'stat::average_exec_per_sec:[[:space:]]+[0-9]+' "$work/$target.log" | grep -oE '[0-9]+$' || echo "?")
  coverage=$(echo "$done_line" | grep -oE 'cov: [0-9]+' | grep -oE '[0-9]+' || echo "?")
  features=$(echo "$done_line" | grep -oE 'ft: [0-9]+' | grep -oE '[0-9]+' || echo "?")
  corpus_size=$(echo "$done_line" | grep -oE 'corp: [0-9]+/[0-9A-Za-z]+' | sed 's/corp: //' || echo "?")
  table+=$'\n'"| $target | $executions | $elapsed | $per_second | $coverage | $features | $corpus_size | $result |"
done

echo "$table"
if [ -z "$seconds" ]; then
  {
    echo "Command: \`scripts/fuzz.sh\` (FUZZ_RUNS=$runs${FUZZ_MAX_SECONDS:+, FUZZ_MAX_SECONDS=$FUZZ_MAX_SECONDS}, nice 19, clang $(clang --version | head -n 1 | grep -oE '[0-9]+\.[0-9.]+' | head -n 1),"
    echo "-fsanitize=fuzzer,address,undefined; the targets load the instrumented bundle), $(date -u '+%Y-%m-%d %H:%M UTC')."
    echo "Load at the end: \`$(uptime | sed 's/^ *//')\`"
    echo
    echo "$table"
  } | python3 "$root/scripts/record-figures.py" "$root/RELIABILITY.md" "Fuzzing"
fi
exit "$failed"
