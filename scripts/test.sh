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
  # The program's web view would reach for the maker's page: without a namespace of loopback
  # only, the tests that start Tovrel.exe are left out.
  echo "test: no network namespace available (run as root or with sudo); skipping the tests that start Tovrel.exe and the TLS ones"
  TOVREL_NO_NETNS=1 exec bash scripts/run-tests.sh
fi
