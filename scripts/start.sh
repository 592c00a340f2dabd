#!/usr/bin/env bash
# Sets up, builds and starts Tovrel under Wine, on the user's display or a virtual one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
bash scripts/build.sh windows
if [ ! -f build/bin/Tovrel.exe ]; then
  echo "start: built; Tovrel.exe is not part of the build yet"
  exit 0
fi
export WINEDEBUG=${WINEDEBUG:--all}
if [ -z "${DISPLAY:-}" ]; then
  echo "start: no display; starting a virtual one (:77)"
  Xvfb :77 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  export DISPLAY=:77
fi
exec wine build/bin/Tovrel.exe
