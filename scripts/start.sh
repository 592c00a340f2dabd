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
  echo "start: no display; starting a virtual one (:77)"
  Xvfb :77 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
  export DISPLAY=:77
fi
bash scripts/wine-fonts.sh
wine build/bin/Tovrel.exe
