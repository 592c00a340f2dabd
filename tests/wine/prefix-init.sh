#!/usr/bin/env bash
# Makes a fresh Wine prefix at $WINEPREFIX for one test run.
set -euo pipefail
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
wineboot --init >/dev/null 2>&1
bash "$(dirname "$0")/../../scripts/wine-fonts.sh"
