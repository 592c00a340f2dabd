#!/usr/bin/env bash
# isolated.sh FIXTURE_DIR FIXTURES -- COMMAND...
# Runs one test COMMAND in a Wine prefix, an X display and (as root) a loopback network of its
# own, so that tests which would share the profile, C:\ProgramData, the display or the peers'
# ports and records can run side by side:
#   - the prefix is a copy of $TOVREL_TEST_PREFIX_TEMPLATE (made once per run by
#     scripts/run-tests.sh): Wine's binaries hard-linked, everything it writes copied;
#   - the display is an Xvfb of its own, in :300..:699;
#   - in a network namespace of its own, every fixture named in FIXTURES (comma-separated, "-"
#     for none) is set up for this test alone by FIXTURE_DIR/<fixture>.setup (the peers with
#     TOVREL_PEER_DIR pointing into the test's own folder) and cleaned up after it by
#     <fixture>.cleanup; <fixture>.shared says the run's own set-up serves. Without a namespace
#     the test uses the run's fixtures, which ctest sets up.
# Without a template the COMMAND runs as it is, in the caller's prefix and on its display.
# Every process started here is ended by its id, or with the prefix's own wineserver; should
# the test be killed (ctest's time limit), a reaper left behind does the same once it is gone.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
self="$here/isolated.sh"

# Ends what the test in WORK left running and removes WORK. Safe to run twice.
cleanup_work() {
  local work=$1 f pid
  [ -d "$work" ] || return 0
  for f in "$work"/fixtures/*.cleanup; do
    [ -f "$f" ] && TOVREL_PEER_DIR="$work/peers" timeout 60 bash "$f" >/dev/null 2>&1
  done
  # Peers started for this test alone: their pid files are all in its own peer folder.
  for f in "$work"/peers/*.pid; do
    [ -f "$f" ] && kill "$(cat "$f")" 2>/dev/null
  done
  if [ -d "$work/prefix" ]; then WINEPREFIX="$work/prefix" timeout 30 wineserver -k 2>/dev/null; fi
  if [ -f "$work/xvfb.pid" ]; then
    read -r pid n < "$work/xvfb.pid"
    kill "$pid" 2>/dev/null
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    # A server killed outright (ctest's time limit) leaves its lock and socket behind.
    if ! kill -0 "$pid" 2>/dev/null && [ "$(tr -d ' \n' 2>/dev/null < "/tmp/.X$n-lock")" = "$pid" ]; then
      rm -f "/tmp/.X$n-lock" "/tmp/.X11-unix/X$n"
    fi
  fi
  rm -rf "$work"
}

if [ "${1:-}" = --reap ]; then
  # --reap WORK PID START: waits until process PID (started at START) is gone, then cleans up.
  work=$2 pid=$3 start=$4
  while [ -d "$work" ] && [ "$(cut -d' ' -f22 "/proc/$pid/stat" 2>/dev/null)" = "$start" ]; do
    sleep 1
  done
  cleanup_work "$work"
  exit 0
fi

inside=0
if [ "${1:-}" = --inside ]; then inside=1; work=$2; shift 2; fi
fixture_dir=${1:?usage: isolated.sh FIXTURE_DIR FIXTURES -- COMMAND...}
fixtures=${2-}
[ "${3:-}" = -- ] || { echo "usage: isolated.sh FIXTURE_DIR FIXTURES -- COMMAND..."; exit 2; }
shift 3

template=${TOVREL_TEST_PREFIX_TEMPLATE:-}
if [ -z "$template" ] || [ ! -f "$template/system.reg" ]; then exec "$@"; fi

if [ "$inside" = 0 ]; then
  work=$(mktemp -d "${TMPDIR:-/tmp}/tovrel-test.XXXXXX") || exit 1
  trap 'cleanup_work "$work"' EXIT
  # The reaper is no descendant of this shell (setsid -f), so that ctest, which kills a test's
  # process tree at its time limit, leaves it to end what the test left behind.
  start=$(cut -d' ' -f22 "/proc/$$/stat")
  setsid -f bash "$self" --reap "$work" "$$" "$start" </dev/null >/dev/null 2>&1
  if [ "${TOVREL_NO_NETNS:-0}" != 1 ] && [ "$(id -u)" -eq 0 ] && unshare --net true 2>/dev/null; then
    # The same process goes on in the new namespace (unshare and bash exec in place).
    trap - EXIT
    exec unshare --net bash "$self" --inside "$work" "$fixture_dir" "$fixtures" -- "$@"
  fi
fi
trap 'cleanup_work "$work"' EXIT

own_network=0
if [ "$inside" = 1 ]; then
  ip link set lo up || { echo "isolated: no loopback in the test's namespace"; exit 1; }
  own_network=1
fi

# ---- the prefix: Wine's binaries are never written, so they are shared; the rest is copied
prefix="$work/prefix"
cp -al "$template" "$prefix" || { echo "isolated: cannot copy $template"; exit 1; }
find "$prefix" -type f ! \( -iname '*.dll' -o -iname '*.exe' -o -iname '*.drv' -o -iname '*.sys' \
  -o -iname '*.ocx' -o -iname '*.cpl' -o -iname '*.acm' -o -iname '*.ax' -o -iname '*.tlb' \
  -o -iname '*.ttf' -o -iname '*.nls' \) -print0 |
  xargs -0 -r sh -c 'for f; do cp -p "$f" "$f.copy" && mv -f "$f.copy" "$f" || exit 1; done' sh ||
  { echo "isolated: cannot copy the prefix's files"; exit 1; }
export WINEPREFIX="$prefix"
# Tells a test that the prefix, and its wineserver, are its own to end and search.
export TOVREL_OWN_PREFIX="$prefix"
source "$here/../../scripts/wine-env.sh"

# ---- the display
source "$here/own-display.sh"
own_display 300 699 "$work" || { echo "isolated: no free X display in :300..:699"; exit 1; }
echo "$xvfb_pid ${DISPLAY#:}" > "$work/xvfb.pid"

# ---- the fixtures of this test, in its own network
if [ "$own_network" = 1 ]; then
  export TOVREL_PEER_DIR="$work/peers"
  mkdir -p "$TOVREL_PEER_DIR" "$work/fixtures"
  IFS=, read -r -a names <<< "$fixtures"
  for name in "${names[@]}"; do
    [ "$name" = - ] || [ -f "$fixture_dir/$name.shared" ] && continue
    if [ ! -f "$fixture_dir/$name.setup" ]; then
      echo "isolated: fixture $name has no set-up for a test's own network (tovrel_isolated_fixture)"
      exit 1
    fi
    [ -f "$fixture_dir/$name.cleanup" ] && cp "$fixture_dir/$name.cleanup" "$work/fixtures/"
    if ! timeout 60 bash "$fixture_dir/$name.setup" </dev/null >"$work/fixture-$name.log" 2>&1; then
      echo "isolated: fixture $name could not be set up"
      cat "$work/fixture-$name.log"
      exit 1
    fi
  done
fi

# One wineserver with Wine's own services for the test's whole life: started here with no
# output of the test's, so that ctest does not wait for them.
wineserver -p </dev/null >/dev/null 2>&1
wine cmd /c exit </dev/null >/dev/null 2>&1

echo "isolated: prefix $prefix, display $DISPLAY$([ "$own_network" = 1 ] && echo ", a network of its own")"
"$@"
