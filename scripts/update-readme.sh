#!/usr/bin/env bash
# Keeps two parts of the README current: the picture of the editor (the 100 % screenshot the
# editor tests take under Xvfb, copied to docs/editor.png) and the list of factory presets
# (written from presets/factory/factory.presets between the README's markers).
#
#   bash scripts/update-readme.sh [BUILD_DIR]     (default: build)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build}")
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j"${TESSARO_JOBS:-2}" --target test_editor tessaro-make-presets

(cd "$build" && ctest --output-on-failure -R 'EditorScreenshotTest.*editor_100')
mkdir -p "$root/docs"
cp "$build/test-output/editor_100.png" "$root/docs/editor.png"

list=$(mktemp)
trap 'rm -f "$list"' EXIT
"$build/presets/tessaro-make-presets" "$root/presets/factory/factory.presets" --markdown >"$list"
awk -v list="$list" '
  /<!-- factory presets: begin -->/ { print; while ((getline line < list) > 0) print line; print ""; skip = 1; next }
  /<!-- factory presets: end -->/ { skip = 0 }
  !skip { print }
' "$root/README.md" >"$root/README.md.new"
mv "$root/README.md.new" "$root/README.md"
echo "Updated docs/editor.png and the factory preset list in README.md"
