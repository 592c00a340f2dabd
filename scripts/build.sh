#!/usr/bin/env bash
# Builds the Windows programs (build/) and the native build of the portable code with
# sanitizers (build-native/). Usage: scripts/build.sh [windows|native|all]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
what=${1:-all}
gen=()
command -v ninja >/dev/null && gen=(-G Ninja)
# Where ccache is installed, checkouts of the same tree (work trees of one repository) share
# their compiled objects: paths under the checkout are hashed relative to it.
if command -v ccache >/dev/null; then
  gen+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
fi

if [ "$what" = all ] || [ "$what" = windows ]; then
  [ -f build/CMakeCache.txt ] || cmake -S . -B build "${gen[@]}" \
      -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release
  cmake --build build -j "$(nproc)"
fi
if [ "$what" = all ] || [ "$what" = native ]; then
  [ -f build-native/CMakeCache.txt ] || cmake -S . -B build-native "${gen[@]}" \
      -DCMAKE_BUILD_TYPE=Debug -DTOVREL_SANITIZE=ON
  cmake --build build-native -j "$(nproc)"
fi
