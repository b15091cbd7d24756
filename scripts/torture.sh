#!/usr/bin/env bash
# The host torture test for ten minutes (or TORTURE_SECONDS) under AddressSanitizer with the
# editor (build-asan/) and under ThreadSanitizer without it (build-tsan/; the GUI libraries
# are not built for ThreadSanitizer), at the lowest priority, one after the other; the
# figures go into RELIABILITY.md.
#   scripts/torture.sh [seconds] [seed]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-${TORTURE_SECONDS:-600}}
seed=${2:-$(date +%s)}
jobs=${TESSARO_JOBS:-2}
variants=${TORTURE_VARIANTS:-"asan tsan"}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
mkdir -p "$HOME"

report="| build | seconds | seed | blocks | operations (save, restore, preset load, preset save, parameter moves, messages, editor, idle) | result |
|---|---|---|---|---|---|"
status=0
for variant in $variants; do
  build="$root/build-$variant"
  case $variant in
    asan) flags=(-DTESSARO_ASAN=ON) ;;
    tsan) flags=(-DTESSARO_TSAN=ON -DTESSARO_GUI=OFF) ;;
  esac
  [ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${flags[@]}" >/dev/null
  cmake --build "$build" -j"$jobs" --target test_stress
  echo "== $variant: $seconds s, seed $seed"
  set +e
  TESSARO_BUILD_DIR="$build" TESSARO_TORTURE_SECONDS="$seconds" TESSARO_TORTURE_SEED="$seed" \
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 TSAN_OPTIONS=halt_on_error=1 \
    nice -n 19 "$build/tests/test_stress" --gtest_filter='HostTorture.*' 2>&1 | tee "$work/$variant.log"
  result=${PIPESTATUS[0]}
  set -e
  line=$(grep '^torture: ' "$work/$variant.log" | tail -n 1 || true)
  blocks=$(echo "$line" | grep -oE '[0-9]+ blocks' | grep -oE '[0-9]+' || echo "?")
  ran=$(echo "$line" | grep -oE '^torture: [0-9]+' | grep -oE '[0-9]+' || echo "?")
  ops=$(echo "$line" | sed -E 's/.*save ([0-9]+) restore ([0-9]+) preset-load ([0-9]+) preset-save ([0-9]+) parameters ([0-9]+) messages ([0-9]+) editor ([0-9]+) idle ([0-9]+).*/\1, \2, \3, \4, \5, \6, \7, \8/')
  [ "$result" -eq 0 ] && verdict=passed || { verdict="FAILED ($result)"; status=1; }
  report+=$'\n'"| $variant | $ran | $seed | $blocks | $ops | $verdict |"
done

echo "$report"
{
  echo "Command: \`scripts/torture.sh $seconds $seed\` ($(date -u '+%Y-%m-%d %H:%M UTC'), nice 19). Sixteen instances on"
  echo "four audio threads (blocks of 1-64, 256, 1-1024 and 8192 frames; rates 8 to 192 kHz) while the"
  echo "UI thread works in an order drawn from the seed. The ThreadSanitizer build has no editor."
  echo "Load at the end: \`$(uptime | sed 's/^ *//')\`"
  echo
  echo "$report"
} | python3 "$root/scripts/record-figures.py" "$root/RELIABILITY.md" "Host torture"
exit "$status"
