#!/usr/bin/env bash
# free-display.sh FIRST LAST: prints the first X display ":N" in FIRST..LAST that no server
# holds (no socket, no lock file), for an Xvfb of one's own.
for n in $(seq "$1" "$2"); do
  if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then echo ":$n"; exit 0; fi
done
exit 1
