#!/usr/bin/env bash
# Installs everything the build and the tests need on a Debian 12 machine.
# Safe to run again: packages already present are skipped.
set -euo pipefail

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

PACKAGES=(
  cmake ninja-build make g++ nlohmann-json3-dev
  g++-mingw-w64-i686 mingw-w64-i686-dev mingw-w64-tools
  googletest
  clang clang-format libclang-rt-14-dev
  wine wine32:i386 wine64
  xvfb x11-apps x11-utils imagemagick
  fonts-ipafont-gothic
  python3 python3-aiosmtpd python3-markdown openssl
  iproute2 util-linux nftables
  nsis zip unzip locales fonts-wine
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
echo "setup: installing ${missing[*]}"
$SUDO apt-get update -q
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
