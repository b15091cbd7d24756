#!/usr/bin/env bash
# Counts the inputs on which the C library's mathematical functions (those the sound goes
# through) give different bits: natively, natively with glibc's fused-multiply-add
# variants switched off (as on an x86 processor without FMA), and on arm64 under qemu.
#
#   bash scripts/libm-compare.sh [STRIDE]    (every STRIDE-th input; default 61)
#
# Needs scripts/install-deps.sh --arm64.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
stride=${1:-61}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

g++ -O2 -ffp-contract=off -o "$work/amd64" "$root/bench/libm_compare.cpp"
aarch64-linux-gnu-g++ -O2 -ffp-contract=off -o "$work/arm64" "$root/bench/libm_compare.cpp"
nofma=(env GLIBC_TUNABLES=glibc.cpu.hwcaps=-AVX2,-FMA)
arm=(qemu-aarch64-static -L /)

"$work/amd64" "$stride" >"$work/amd64.txt"
"${nofma[@]}" "$work/amd64" "$stride" >"$work/nofma.txt"
"${arm[@]}" "$work/arm64" "$stride" >"$work/arm64.txt"

# Per function: inputs compared, and how many differ from the native results.
compare() {
  local label=$1 other=$2; shift 2
  echo "== amd64 against $label"
  paste -d' ' "$work/amd64.txt" "$work/$other.txt" | while read -r name chunk a _ _ b; do
    if [ "$a" != "$b" ]; then
      "$work/amd64" "$stride" "$name" "$chunk" >"$work/one-a.txt"
      "$@" "$stride" "$name" "$chunk" >"$work/one-b.txt"
      paste -d' ' "$work/one-a.txt" "$work/one-b.txt" | awk -v n="$name" '$3 != $6 { d++ } END { print n, d + 0 }'
    fi
  done | awk '{ d[$1] += $2 } END { for (n in d) print n, d[n] }'
  awk '{ c[$1]++ } END { for (n in c) print n, "runs", c[n] }' "$work/amd64.txt" | sort
}
compare "amd64 without FMA" nofma "${nofma[@]}" "$work/amd64"
compare "arm64 (qemu)" arm64 "${arm[@]}" "$work/arm64"
