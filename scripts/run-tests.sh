#!/usr/bin/env bash
# Builds everything from scratch and runs the whole test suite three times: a normal
# build, one under AddressSanitizer + UndefinedBehaviorSanitizer, and the thread hand-off
# tests under ThreadSanitizer; then builds the Debian package and tests the installed copy,
# and runs every fuzz target briefly (clang); last the arm64 cross build, its tests under
# emulation and its package. Exits non-zero on any failure.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out=${TESSARO_TEST_BUILD:-"$root/build-tests"}
jobs=${TESSARO_JOBS:-$(nproc)}

bash "$root/scripts/install-deps.sh" --arm64

# Tests write only to temporary folders; keep the real home out of reach all the same.
export HOME=$(mktemp -d)
trap 'rm -rf "$HOME"' EXIT

# Line tables are all a failure report needs; full debug information would cost a third
# more compile time in every build below.
line_tables=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")

run_suite() {
  local name=$1; shift
  local dir="$out/$name"
  rm -rf "$dir"
  echo "== $name: configure and build"
  cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${line_tables[@]}" "$@" >"$out/$name-configure.log"
  cmake --build "$dir" -j"$jobs" ${BUILD_TARGETS:+--target $BUILD_TARGETS}
  echo "== $name: test"
  (cd "$dir" && ctest --output-on-failure -j"$jobs" ${CTEST_FILTER:-})
}

mkdir -p "$out"
# The host torture test runs a minute under the sanitizers, where it can find something,
# and briefly in the plain build; the soak test is short everywhere (scripts/soak.sh and
# scripts/torture.sh run the long versions).
TESSARO_TORTURE_SECONDS=15 run_suite normal
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  TESSARO_TORTURE_SECONDS=60 run_suite asan -DTESSARO_ASAN=ON
# The hand-off between the host's UI thread and its audio thread: tests named for
# threads, in the programs that have them.
BUILD_TARGETS="test_engine test_vst3 test_lv2 test_stress" CTEST_FILTER="-R Thread" TSAN_OPTIONS=halt_on_error=1 \
  TESSARO_TORTURE_SECONDS=60 run_suite tsan -DTESSARO_TSAN=ON -DTESSARO_GUI=OFF
# The Debian package, built once, checked and loaded from a throw-away root by the normal
# build's tests.
TESSARO_JOBS=2 bash "$root/scripts/test-package.sh" "$out/normal"
# Every reader of outside bytes under libFuzzer, 30 seconds each.
rm -rf "$out/fuzz"
echo "== fuzz: configure, build and run"
CC=clang CXX=clang++ cmake -S "$root" -B "$out/fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${line_tables[@]}" \
  -DTESSARO_FUZZ=ON -DTESSARO_GUI=OFF -DBUILD_TESTING=OFF >"$out/fuzz-configure.log"
TESSARO_FUZZ_BUILD="$out/fuzz" TESSARO_JOBS="$jobs" bash "$root/scripts/fuzz.sh" --seconds 30
# 64-bit ARM: built once, the tests that prove the same bits run under qemu, and the
# package cross-built, checked and its renderer run under qemu.
TESSARO_JOBS="$jobs" bash "$root/scripts/test-arm64.sh" "$out/arm64"
TESSARO_JOBS=2 TESSARO_PACKAGE_ARCH=arm64 bash "$root/scripts/test-package.sh"
echo "All test runs passed."
