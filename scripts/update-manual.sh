#!/usr/bin/env bash
# Regenerates what the user's manual (docs/manual) takes from the built plug-in:
#   generated/     the tables, written from the parameter table, the display texts and the
#                  factory presets by tessaro-manual-tables
#   pictures/      the editor's pictures, taken under Xvfb by the ManualPictures tests
#   sounds/        the sound examples of sounds.list, rendered by tessaro-render, as Ogg
#                  Vorbis with a spectrogram each
#   assets.sha256  the fingerprint of what the pictures and sounds were made from, which
#                  the tests compare with the sources
#
#   bash scripts/update-manual.sh [--tables] [BUILD_DIR]     (default: build)
#
# --tables rewrites only the tables (quick; the tests then say whether the pictures and
# sounds need making again too).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
tables_only=0
if [ "${1:-}" = "--tables" ]; then
  tables_only=1
  shift
fi
build=$(realpath -m "${1:-$root/build}")
manual=$root/docs/manual
jobs=${TESSARO_JOBS:-2}
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Renders and the editor keep their settings in a throw-away home.
export HOME=$work/home
mkdir -p "$HOME"

cmake --build "$build" -j"$jobs" --target tessaro-manual-tables
mkdir -p "$work/generated"
"$build/tools/tessaro-manual-tables" "$root/presets/factory/factory.presets" "$work/generated"
rm -rf "$manual/generated"
cp -R "$work/generated" "$manual/generated"
echo "Updated docs/manual/generated"
if [ "$tables_only" = 1 ]; then
  exit 0
fi

# Pictures: the tests write them into the build's test output folder.
cmake --build "$build" -j"$jobs" --target test_editor tessaro-render
rm -rf "$build/test-output/manual"
(cd "$build" && ctest --output-on-failure -R 'ManualPictures\.')
mkdir -p "$manual/pictures"
rm -f "$manual/pictures/"*.png
for shot in "$build/test-output/manual/"*.png; do
  # Screenshots of flat panels lose nothing visible in a 256-colour palette.
  convert "$shot" -strip -colors 256 "PNG8:$manual/pictures/$(basename "$shot")"
done
# The whole window with its parts numbered, as the window chapter explains them.
marks=(
  "1 300 19" "2 409 20" "3 409 50" "4 640 25" "5 748 20"
  "6 19 112" "7 163 137" "8 246 137" "9 700 137" "10 154 437"
)
draw=()
for mark in "${marks[@]}"; do
  read -r n x y <<<"$mark"
  draw+=(-fill "#f5a31c" -stroke "#1d1f22" -strokewidth 2 -draw "circle $x,$y $((x + 9)),$y")
  draw+=(-fill "#1d1f22" -stroke none -annotate "+$((x - (n > 9 ? 7 : 4)))+$((y + 5))" "$n")
done
convert "$build/test-output/manual/editor.png" -font DejaVu-Sans-Bold -pointsize 13 "${draw[@]}" -strip \
  -colors 256 "PNG8:$manual/pictures/editor-labelled.png"
echo "Updated docs/manual/pictures"

# Sounds: the dry signals, then every example of sounds.list rendered from them.
sounds=$manual/sounds
mkdir -p "$work/signals" "$sounds"
rm -f "$sounds/"*.ogg "$sounds/"*.png
"$build/tools/tessaro-manual-tables" --signals "$work/signals"
spectrogram() {
  sox -V1 "$1" -n remix - rate 22050 spectrogram -x 420 -y 129 -z 80 -t "" -c "" -o "$2"
  convert "$2" -strip -colors 128 "PNG8:$2"
}
encode() {
  # No dither: the same render always gives the same file.
  sox -V1 -D "$1" --comment "" -C 0 "$2"
}
for signal in "$work/signals/"*.wav; do
  name=$(basename "$signal" .wav)
  encode "$signal" "$sounds/$name.ogg"
  spectrogram "$signal" "$sounds/$name.png"
done
while IFS='|' read -r name page signal arguments caption; do
  name=$(echo "$name" | xargs)
  case "$name" in ''|'#'*) continue ;; esac
  signal=$(echo "$signal" | xargs)
  eval "args=($arguments)"
  "$build/tools/tessaro-render" "$work/signals/$signal.wav" "$work/$name.wav" "${args[@]}" \
    --plugin "$build/Tessaro.vst3" --force --quiet
  encode "$work/$name.wav" "$sounds/$name.ogg"
  spectrogram "$work/$name.wav" "$sounds/$name.png"
done <"$manual/sounds.list"
echo "Updated docs/manual/sounds"

bash "$root/scripts/manual-fingerprint.sh" >"$manual/assets.sha256"
echo "Updated docs/manual/assets.sha256"
