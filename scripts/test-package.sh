#!/usr/bin/env bash
# Builds the Debian package from the working tree (in a scratch copy, so the checkout stays
# clean), checks the paths it installs and runs lintian on it, unpacks it into a throw-away
# root and runs the bundle tests against the installed copy and the installed renderer.
#
#   bash scripts/test-package.sh [BUILD_DIR]
#
# BUILD_DIR is a configured build with the tests (default: build); its test_editor is built
# if needed. TESSARO_JOBS sets the package build's parallelism (default 2);
# TESSARO_PACKAGE_OUT keeps the .deb and the unpacked root there instead of a temporary folder.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
tests_build=$(realpath -m "${1:-$root/build}")
jobs=${TESSARO_JOBS:-2}
if [ -n "${TESSARO_PACKAGE_OUT:-}" ]; then
  work=$(realpath -m "$TESSARO_PACKAGE_OUT")
  rm -rf "$work" && mkdir -p "$work"
else
  work=$(mktemp -d /tmp/tessaro-package-XXXXXX)
  trap 'rm -rf "$work"' EXIT
fi

fail() { echo "test-package: $*" >&2; exit 1; }

version=$(sed -n 's/^project(Tessaro VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
[ -n "$version" ] || fail "no project version in CMakeLists.txt"

echo "== package: copy the working tree"
src="$work/tessaro-$version"
mkdir -p "$src"
(cd "$root" && git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
  xargs -0 cp --parents -t "$src")

echo "== package: dpkg-buildpackage -b (log in $work/build.log)"
(cd "$work" && dpkg-source -b "tessaro-$version") >"$work/source.log" 2>&1 || { cat "$work/source.log"; fail "dpkg-source failed"; }
(cd "$src" && DEB_BUILD_OPTIONS="nocheck parallel=$jobs" dpkg-buildpackage -b -us -uc) >"$work/build.log" 2>&1 ||
  { tail -40 "$work/build.log"; fail "dpkg-buildpackage failed"; }
rm -rf "$src"  # the installed renderer must not fall back to the build tree
deb="$work/tessaro_${version}_amd64.deb"
[ -f "$deb" ] || fail "no $deb"

echo "== package: contents"
# The path is everything after the date and time; preset names hold spaces.
dpkg-deb -c "$deb" | sed -E 's/^([^ ]+ +){5}//' >"$work/contents.txt"
expected=(
  ./usr/lib/vst3/Tessaro.vst3/Contents/x86_64-linux/Tessaro.so
  ./usr/lib/vst3/Tessaro.vst3/Contents/Resources/quit.png
  "./usr/lib/vst3/Tessaro.vst3/Contents/Resources/Presets/Echoes/Tape Slapback.vstpreset"
  "./usr/share/vst3/presets/Corvane/Tessaro/Echoes/Tape Slapback.vstpreset"
  ./usr/bin/tessaro-render
  ./usr/share/doc/tessaro/copyright
  ./usr/share/doc/tessaro/changelog.gz
)
expected+=(./usr/share/man/man1/tessaro-render.1.gz)
# The manual, uncompressed so that a browser opens it, and registered with doc-base.
expected+=(./usr/share/doc/tessaro/manual/index.html ./usr/share/doc/tessaro/manual/effect-reverb.html
  ./usr/share/doc/tessaro/manual/search-index.js ./usr/share/doc/tessaro/manual/pictures/editor.png
  ./usr/share/doc/tessaro/manual/sounds/reverb.ogg ./usr/share/doc-base/tessaro.tessaro-manual)
[ -f "$root/standalone/CMakeLists.txt" ] && expected+=(./usr/bin/tessaro ./usr/share/man/man1/tessaro.1.gz
  ./usr/share/applications/tessaro.desktop ./usr/share/icons/hicolor/scalable/apps/tessaro.svg
  ./usr/share/tessaro/Resources/quit.png)
[ -f "$root/lv2/CMakeLists.txt" ] && expected+=(./usr/lib/lv2/Tessaro.lv2/manifest.ttl ./usr/lib/lv2/Tessaro.lv2/Tessaro.so)
for path in "${expected[@]}"; do
  grep -qxF "$path" "$work/contents.txt" || fail "$path missing from the package"
done
if grep -v -e '^\./$' -e '^\./usr/' "$work/contents.txt"; then
  fail "files outside /usr"
fi

if [ -f "$root/standalone/tessaro.desktop" ]; then
  echo "== package: desktop entry"
  desktop-file-validate "$root/standalone/tessaro.desktop" || fail "the desktop entry does not validate"
fi

echo "== package: lintian"
lintian --fail-on error,warning --tag-display-limit 0 "$work/tessaro_${version}_amd64.changes" "$work/tessaro_${version}.dsc"

echo "== package: unpack into a throw-away root and test the installed copy"
dpkg-deb -x "$deb" "$work/root"
bundle="$work/root/usr/lib/vst3/Tessaro.vst3"
export HOME="$work/home"
mkdir -p "$HOME"
"$work/root/usr/bin/tessaro-render" "$work/demo.wav" >"$work/render.log" 2>&1 || { cat "$work/render.log"; fail "the installed renderer failed"; }
[ -s "$work/demo.wav" ] || fail "the installed renderer wrote nothing"
reported=$("$work/root/usr/bin/tessaro-render" --version)
[[ "$reported" == *"$version"* ]] || fail "tessaro-render --version says '$reported', the project is $version"
if [ -x "$work/root/usr/bin/tessaro" ]; then
  reported=$("$work/root/usr/bin/tessaro" --version)
  [[ "$reported" == *"$version"* ]] || fail "tessaro --version says '$reported', the project is $version"
fi

if [ ! -f "$tests_build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$tests_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$tests_build" -j"$jobs" --target test_editor test_presets
(cd "$tests_build" && TESSARO_BUNDLE="$bundle" ctest --output-on-failure \
  -R 'BundleLocationTest|EditorScreenshotTest|FactoryLibrary|FactoryMenuTest.Arrows')
echo "Package $deb: contents, lintian and the installed bundle check out."
