#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the editor need.
# Idempotent: when everything is present it only checks and returns.
#
#   bash scripts/install-deps.sh [--arm64]
#
# --arm64 adds the cross toolchain, the arm64 libraries beside the amd64 ones and the
# emulator the arm64 build's tests run under (scripts/run-tests.sh asks for it).
set -euo pipefail

arm64=0
for arg in "$@"; do
  case "$arg" in
    --arm64) arm64=1 ;;
    *) echo "install-deps: unknown option $arg" >&2; exit 2 ;;
  esac
done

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
  clang libclang-rt-14-dev
  debhelper devscripts lintian fakeroot dpkg-dev
  linux-perf valgrind
)

# Every library the arm64 build links, and the arm64 C library the emulator loads
# programs with. Tools (lilv-utils, jalv, jackd2) stay amd64: their arm64 builds cannot
# be installed beside them.
arm64_packages=(
  crossbuild-essential-arm64 qemu-user-static libsimde-dev
  libc6:arm64 libstdc++6:arm64
  libgtest-dev:arm64 libgmock-dev:arm64 libsndfile1-dev:arm64
  libcairo2-dev:arm64 libpango1.0-dev:arm64 libfontconfig-dev:arm64 libfreetype-dev:arm64
  libxcb1-dev:arm64 libxcb-util-dev:arm64 libxcb-cursor-dev:arm64 libxcb-xkb-dev:arm64
  libxcb-xtest0-dev:arm64 libxkbcommon-dev:arm64 libxkbcommon-x11-dev:arm64 libpng-dev:arm64
  lv2-dev:arm64 liblilv-dev:arm64 libserd-dev:arm64
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
updated=0
if [ "$arm64" -eq 1 ]; then
  if ! dpkg --print-foreign-architectures | grep -qx arm64; then
    $SUDO dpkg --add-architecture arm64
    $SUDO apt-get update -qq
    updated=1
  fi
  packages+=("${arm64_packages[@]}")
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -eq 0 ]; then
  exit 0
fi

[ "$updated" -eq 1 ] || $SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
