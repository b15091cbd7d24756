#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the editor need.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libsndfile1-dev
  juce-modules-source-data
  libcairo2-dev libpango1.0-dev libglib2.0-dev libfontconfig-dev libfreetype-dev
  libxcb1-dev libxcb-util-dev libxcb-cursor-dev libxcb-xkb-dev libxcb-xtest0-dev
  libxkbcommon-dev libxkbcommon-x11-dev libpng-dev
  xvfb xauth x11-apps x11-utils xdotool
  fonts-dejavu-core fonts-liberation2 fonts-open-sans
  zenity
  imagemagick
  binutils
  lv2-dev sordi lv2-examples liblilv-dev libserd-dev lilv-utils jalv jackd2 libsuil-0-0
  libcli11-dev sox libsox-fmt-base libsox-fmt-all
  pandoc python3 chromium
  libjack-jackd2-dev liblo-dev liblo-tools desktop-file-utils
  clang libclang-rt-14-dev
  debhelper devscripts lintian fakeroot dpkg-dev
  linux-perf valgrind
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
