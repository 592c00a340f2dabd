#!/usr/bin/env bash
# Builds the Windows programs (build/) and the native build of the portable code with
# sanitizers (build-native/). Usage: scripts/build.sh [windows|native|all]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
what=${1:-all}
gen=()
command -v ninja >/dev/null && gen=(-G Ninja)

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
