#!/usr/bin/env bash
# Builds both trees and runs every benchmark program in them (bench_* or *_bench), the
# Windows ones under Wine. Usage: scripts/bench.sh [arguments for every benchmark]
# TOVREL_BUILD_DIR and TOVREL_NATIVE_BUILD_DIR choose other trees (default build/, build-native/).
# As root it runs in a network namespace with only loopback, where the TLS peer can hold ports
# 25, 465 and 587 for the TLS session benchmark and bench_lists starts Tovrel.exe (whose web
# view reaches for the maker's page); elsewhere those two say they were skipped.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
if [ -z "${TOVREL_BENCH_NETNS:-}" ] && [ "$(id -u)" -eq 0 ] && command -v unshare >/dev/null &&
   unshare --net true 2>/dev/null; then
  export TOVREL_BENCH_NETNS=1
  exec unshare --net bash -c 'ip link set lo up && exec bash scripts/bench.sh "$@"' bench "$@"
fi
build=${TOVREL_BUILD_DIR:-build}
native=${TOVREL_NATIVE_BUILD_DIR:-build-native}
gen=()
command -v ninja >/dev/null && gen=(-G Ninja)

bash scripts/setup.sh || exit 1
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" "${gen[@]}" \
    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release || exit 1
cmake --build "$build" -j "$(nproc)" || exit 1
[ -f "$native/CMakeCache.txt" ] || cmake -S . -B "$native" "${gen[@]}" \
    -DCMAKE_BUILD_TYPE=Debug -DTOVREL_SANITIZE=ON || exit 1
cmake --build "$native" -j "$(nproc)" || exit 1

source scripts/wine-env.sh
export LANG=C.UTF-8   # as in the tests
own_prefix=""
if [ -z "${WINEPREFIX:-}" ]; then
  export WINEPREFIX="$root/$build/wineprefix-bench"
  own_prefix=1
  [ -f "$WINEPREFIX/system.reg" ] || bash tests/wine/prefix-init.sh
fi
peer_dir="$root/$build/peers-bench"
tls_peer=""
xvfb_pid=""
cleanup() {
  if [ -n "$tls_peer" ]; then bash tests/peers/peer.sh stop "$peer_dir" tls; fi
  # Only the prefix this script made is ours to end, and the display it started.
  if [ -n "$own_prefix" ]; then wineserver -k 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT
# bench_lists drives the program's windows on a virtual display of its own.
source tests/wine/own-display.sh
own_display 140 180 || echo "bench: no free X display in :140..:180"
export TOVREL_BINARY_DIR="$root/$build"
if [ -n "${TOVREL_BENCH_NETNS:-}" ]; then
  export TOVREL_PEER_DIR="$peer_dir"
  python=$(command -v /usr/bin/python3 || command -v python3)
  if bash tests/peers/peer.sh start "$peer_dir" tls "$python" tests/peers/tls_peer.py; then
    tls_peer=1
  fi
else
  echo "bench: no network namespace (run as root); bench_lists and the TLS session are left out"
fi

status=0
found=0
while IFS= read -r program; do
  found=1
  case "$(basename "$program")" in bench_lists.exe|bench_start.exe) [ -n "${TOVREL_BENCH_NETNS:-}" ] || continue ;; esac
  echo "== $program"
  # The start is timed inside a Wine virtual desktop, as a window's start is on Windows: on
  # bare Xvfb, with no window manager, every first window waits out Wine's own time-outs.
  desktop=()
  case "$(basename "$program")" in
    bench_start.exe|bench_boxes.exe) desktop=(explorer /desktop=tovrel-bench,1280x1024) ;;
  esac
  (cd "$(dirname "$program")" && wine "${desktop[@]}" "./$(basename "$program")" "$@") || status=1
done < <(find "$build/bin" -type f -name '*bench*.exe' | sort)
while IFS= read -r program; do
  found=1
  echo "== $program (native, with sanitizers)"
  (cd "$(dirname "$program")" && "./$(basename "$program")" "$@") || status=1
done < <(find "$native/bin" -type f -perm -u+x -name '*bench*' ! -name '*.exe' 2>/dev/null | sort)
[ "$found" = 1 ] || echo "bench: no benchmark programs found"
exit $status
