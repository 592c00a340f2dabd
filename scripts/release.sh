#!/usr/bin/env bash
# Sets up the machine, builds the Windows programs in Release (a tree of their own, without the
# tests) and packs the release into dist/:
#   dist/Tovrel-<version>-win32.zip   the portable form
#   dist/Tovrel-<version>-setup.exe   the installer
# TOVREL_RELEASE_BUILD_DIR chooses another tree (default build-release/).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
tree=${TOVREL_RELEASE_BUILD_DIR:-build-release}
gen=()
command -v ninja >/dev/null && gen=(-G Ninja)

bash scripts/setup.sh
cmake -S . -B "$tree" "${gen[@]}" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
    -DCMAKE_BUILD_TYPE=Release -DTOVREL_TESTS=OFF -DTOVREL_DIST_DIR="$root/dist"
cmake --build "$tree" -j "$(nproc)"
ls -l dist/Tovrel-*-win32.zip dist/Tovrel-*-setup.exe
