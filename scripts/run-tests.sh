#!/usr/bin/env bash
# Runs both test trees in a fresh Wine prefix, with a virtual display of its own.
# Every process started here is ended by its id before the script ends.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

export WINEPREFIX="$root/build/wineprefix-test"
# Each Windows test program runs in a copy of this prefix, on a display of its own
# (tests/wine/isolated.sh); the run's own prefix and display are for whatever runs outside.
export TOVREL_TEST_PREFIX_TEMPLATE="$root/build/wineprefix-template"
source scripts/wine-env.sh
export LANG=C.UTF-8   # Japanese must show right without a Japanese locale

xvfb_pid=""
cleanup() {
  wineserver -k 2>/dev/null || true
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
}
trap cleanup EXIT

source tests/wine/own-display.sh
own_display 90 130 || { echo "run-tests: no free X display in :90..:130"; exit 1; }

WINEPREFIX="$TOVREL_TEST_PREFIX_TEMPLATE" bash tests/wine/prefix-init.sh
rm -rf "$WINEPREFIX"
cp -a "$TOVREL_TEST_PREFIX_TEMPLATE" "$WINEPREFIX"
# Keep one wineserver, with Wine's own services, for the whole run: otherwise the first test
# program starts them, they inherit its output, and ctest waits for them to go.
wineserver -p
wine cmd /c exit >/dev/null 2>&1 </dev/null || true

# TOVREL_TEST_FILTER=REGEX runs only the tests whose names match, in both trees.
filter=()
if [ -n "${TOVREL_TEST_FILTER:-}" ]; then filter=(-R "$TOVREL_TEST_FILTER"); fi

# The Windows tests mostly wait on their peers, bounds and windows, each in a prefix and display
# of its own: as many at once as there are cores, and two at least. TOVREL_TEST_JOBS=N says
# otherwise.
jobs=${TOVREL_TEST_JOBS:-$(nproc)}
if [ "$jobs" -lt 2 ]; then jobs=2; fi

status=0
echo "== native tests (AddressSanitizer, UBSan)"
(cd build-native && ctest --output-on-failure --timeout 300 -j "$(nproc)" "${filter[@]}") || status=1
echo "== Windows tests under Wine"
exclude=()
# Without a namespace of its own the run may not drop echo requests or TCP connection requests
# (that would change the machine's firewall), so the ICMP and TCP-drop tests stay out too; the
# TLS peer needs ports 25, 465 and 587 of a loopback of its own, so the TLS tests stay out as
# well; and the release test starts the installed Tovrel.exe.
if [ "${TOVREL_NO_NETNS:-0}" = 1 ]; then exclude=(-E '^(app_|kestping_icmp|probe_tcp|release_)|_tls_test$'); fi
(cd build && ctest --output-on-failure --timeout 600 -j "$jobs" "${exclude[@]}" "${filter[@]}") || status=1
exit $status
