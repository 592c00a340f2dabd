#!/usr/bin/env bash
# Sets up, builds and starts Tovrel under Wine, on the user's display or a virtual one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
bash scripts/build.sh windows
for program in Tovrel.exe Kestping.exe; do
  if [ ! -f "build/bin/$program" ]; then
    echo "start: build/bin/$program is missing after the build"
    exit 1
  fi
done
source scripts/wine-env.sh
xvfb_pid=""
if [ -z "${DISPLAY:-}" ]; then
  source tests/wine/own-display.sh
  own_display 77 120 || { echo "start: no display, and no free virtual one in :77..:120"; exit 1; }
  echo "start: no display; started a virtual one ($DISPLAY)"
  trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
fi
bash scripts/wine-fonts.sh
wine build/bin/Tovrel.exe
