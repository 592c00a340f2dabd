#!/usr/bin/env bash
# Runs bench_tcp with targets that never answer: as root, in a network namespace of its own with
# only loopback, where connection requests to 127.0.0.13 are dropped (tests/probe/tcp-drop.sh),
# in a Wine prefix of its own. Build first (scripts/bench.sh or scripts/build.sh).
# Usage: bench/tcp/tcp-time.sh [rounds] [--never-rounds=N]   (about 4 minutes by default)
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
if [ "$(id -u)" -ne 0 ]; then echo "tcp-time: needs root for the network namespace"; exit 1; fi
if [ "${1:-}" != --inside ]; then
  exec unshare --net bash -c 'ip link set lo up && exec bash "$0" --inside "$@"' "$0" "$@"
fi
shift
export WINEPREFIX="$root/build/wineprefix-bench-tcp" LANG=C.UTF-8
source scripts/wine-env.sh
cleanup() {
  wineserver -k 2>/dev/null || true
  bash "$root/tests/probe/tcp-drop.sh" remove
}
trap cleanup EXIT
bash tests/probe/tcp-drop.sh add || exit 1
[ -f "$WINEPREFIX/system.reg" ] || bash tests/wine/prefix-init.sh
wineserver -p
wine cmd /c exit >/dev/null 2>&1 </dev/null || true
cd build/bin && wine ./bench_tcp.exe --never=127.0.0.13 "$@"
