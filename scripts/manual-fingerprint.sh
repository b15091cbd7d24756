#!/usr/bin/env bash
# Prints the fingerprint of what the manual's pictures and sounds are made from: the sound
# examples' list, the factory presets and the generated control tables (every effect's
# controls and captions). scripts/update-manual.sh stores it in docs/manual/assets.sha256;
# the tests compare it with the sources, so a change that needs new pictures or sounds
# cannot go unnoticed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
cat docs/manual/sounds.list presets/factory/factory.presets docs/manual/generated/controls-*.md | sha256sum | cut -d' ' -f1
