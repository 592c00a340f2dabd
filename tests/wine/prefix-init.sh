#!/usr/bin/env bash
# Makes a fresh Wine prefix at $WINEPREFIX. prefix-init.sh [DESKTOP]: with a name, every
# program of the prefix runs in one virtual desktop of that name (as `explorer /desktop=NAME`),
# so that windows have captions and frames and the notification area shows.
set -euo pipefail
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
timeout 120 wineboot --init >/dev/null 2>&1
bash "$(dirname "$0")/../../scripts/wine-fonts.sh"
if [ -n "${1:-}" ]; then
  # The caption buttons' symbols (Debian's fonts-wine); Wine's own font folder is not always read.
  if [ -f /usr/share/wine/fonts/marlett.ttf ]; then
    cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
  fi
  timeout 30 wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d "$1" /f >/dev/null 2>&1
  timeout 30 wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v "$1" /d 1280x1024 /f >/dev/null 2>&1
  timeout 60 wineserver -w
fi
