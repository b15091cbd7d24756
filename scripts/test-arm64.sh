#!/usr/bin/env bash
# Cross-builds Tessaro for 64-bit ARM and runs the tests that prove it plays the same bits
# as the amd64 build, under qemu: the rendered-output fingerprints and the table of renders
# at 44.1 and 96 kHz, the VST3/LV2 same-sound scenarios, Debian's arm64 lv2apply through
# the arm64 LV2 bundle, state and preset round trips and the renderer. The rest of the
# suite runs natively only (scripts/run-tests.sh): emulated DSP is about 15 times slower.
#
#   bash scripts/test-arm64.sh [BUILD_DIR]      (default: build-arm64)
#
# Installs what it needs first (scripts/install-deps.sh --arm64).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
dir=$(realpath -m "${1:-$root/build-arm64}")
jobs=${TESSARO_JOBS:-$(nproc)}

bash "$root/scripts/install-deps.sh" --arm64

# lv2apply from Debian's arm64 package: it cannot be installed beside the amd64 one, so it
# is unpacked and run through the emulator like the tests.
tools="$dir/arm64-tools"
if [ ! -x "$tools/usr/bin/lv2apply" ]; then
  mkdir -p "$tools/debs"
  (cd "$tools/debs" && apt-get download lilv-utils:arm64 >/dev/null)
  dpkg-deb -x "$tools"/debs/lilv-utils_*_arm64.deb "$tools"
fi

echo "== arm64: configure and build"
cmake -S "$root" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" >"$dir.configure.log"
cmake --build "$dir" -j"$jobs" --target test_engine test_vst3 test_lv2 test_presets test_tools \
  tessaro_vst3 tessaro_lv2 tessaro-render

echo "== arm64: emulated tests"
# The processor the tests were built for is asked once per process, as in a host; the
# bundle layout check confirms the VST3 folder is aarch64-linux.
emulated='RenderedOutput\.|Formats\.SameSoundThroughVst3AndLv2|Lv2Presets\.EveryFactoryPresetSoundsTheSameAsItsVst3Twin'
emulated+='|Lv2Bundle\.Lv2applyRendersAsOurOwnHostDoes|Lv2State\.RoundTripThroughLilvStateApi'
emulated+='|Lv2State\.Vst3ChunkAndPresetFileAndLv2StateAreInterchangeable|PresetBundle\.SavedPresetRestoresEngineAndController'
emulated+='|Module\.BundleLayoutAndOnlyTheThreeEntryPointsAreExported'
# The renderer in process; the installed program itself runs under qemu in the package test.
emulated+='|Render\.(FilesAtManyRatesLayoutsAndBlocks|DemoWithoutInputAndItsReport|FactoryPresetsByNameAndByCategory)'
(cd "$dir" && TESSARO_LV2APPLY="qemu-aarch64-static -L / $tools/usr/bin/lv2apply" \
  ctest --output-on-failure -j"$jobs" -R "$emulated")
echo "arm64: the emulated tests pass."
