#!/usr/bin/env bash
# Installs the open-source LV2 plug-ins Debian ships that bench/bench_peers.cpp times next to
# Tessaro, and matplotlib for the charts scripts/bench-peers.sh draws. Only the peer
# benchmark needs these; the build and the test suite do not.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

packages=(
  calf-plugins guitarix-lv2 mda-lv2 swh-lv2 x42-plugins lsp-plugins-lv2 zam-plugins
  invada-studio-plugins-lv2 fomp ardour-lv2-plugins
  python3-matplotlib
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "peer plug-ins present"
  exit 0
fi
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
$sudo apt-get update
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
