#!/usr/bin/env bash
# Sets up the machine, builds both trees and runs every test. Ends with ctest's summary.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
bash scripts/build.sh all

# Tests reach only loopback: as root the run gets a network namespace of its own.
if [ "$(id -u)" -eq 0 ] && command -v unshare >/dev/null && unshare --net true 2>/dev/null; then
  exec unshare --net bash -c 'ip link set lo up && exec bash scripts/run-tests.sh'
elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
  exec sudo -E unshare --net bash -c 'ip link set lo up && exec bash scripts/run-tests.sh'
else
  echo "test: no network namespace available; tests still use 127.0.0.1 only"
  exec bash scripts/run-tests.sh
fi
