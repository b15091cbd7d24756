#!/usr/bin/env bash
# One hour (or SOAK_SECONDS) of random use of the built bundle at real-time pace, at the
# lowest priority, then the figures into RELIABILITY.md. Uses the normal build folder
# (TESSARO_BUILD, default build/), building tessaro-soak and the bundle first.
#   scripts/soak.sh [seconds] [seed]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TESSARO_BUILD:-"$root/build"}
seconds=${1:-${SOAK_SECONDS:-3600}}
seed=${2:-$(date +%s)}

cmake --build "$build" -j"${TESSARO_JOBS:-2}" --target tessaro-soak tessaro_vst3 >/dev/null
# The run keeps its own copy of the bundle, so a rebuild meanwhile cannot pull it away.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -R "$build/Tessaro.vst3" "$work/"
export HOME="$work/home"
mkdir -p "$HOME"

load_before=$(uptime)
started=$(date -u '+%Y-%m-%d %H:%M UTC')
set +e
nice -n 19 "$build/tools/tessaro-soak" --seconds "$seconds" --seed "$seed" --real-time \
  --bundle "$work/Tessaro.vst3" | tee "$work/soak.log"
status=${PIPESTATUS[0]}
set -e
load_after=$(uptime)

{
  echo "Command: \`scripts/soak.sh $seconds $seed\` (started $started; exit status $status)."
  echo "Real-time pace, nice 19, RelWithDebInfo build."
  echo "Load before: \`${load_before# }\`"
  echo "Load after: \`${load_after# }\`"
  echo
  echo '```'
  grep -v '^[0-9]* s: ' "$work/soak.log"
  echo '```'
} | python3 "$root/scripts/record-figures.py" "$root/RELIABILITY.md" "Soak"
exit "$status"
