#!/usr/bin/env bash
# Installs what the build needs, builds Tessaro, installs the bundles into ~/.vst3 and
# ~/.lv2, the manual into ~/.local/share/doc/tessaro/manual (where the editor's OPEN
# MANUAL finds it) and the JACK application into ~/.local/bin, and renders a demo through
# the installed plug-in.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${TESSARO_BUILD:-"$root/build"}
demo=${TESSARO_DEMO_OUT:-"$root/tessaro-demo.wav"}

bash "$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
cmake --build "$build" -j"$(nproc)"

cmake --build "$build" --target install-plugin
cmake --build "$build" --target install-lv2
cmake --build "$build" --target install-manual
cmake --build "$build" --target install-standalone

# --force: the demo of an earlier set-up is replaced.
"$build/tools/tessaro-render" "$demo" --force --plugin "$HOME/.vst3/Tessaro.vst3"
echo "Demo rendered through the installed plug-in: $demo"
