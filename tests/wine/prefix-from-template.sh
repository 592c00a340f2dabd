#!/usr/bin/env bash
# prefix-from-template.sh [DESKTOP]: a fresh Wine prefix at $WINEPREFIX, as prefix-init.sh makes
# it, but from the test run's template ($TOVREL_TEST_PREFIX_TEMPLATE, which run-tests.sh
# makes) when there is one: Wine's binaries shared by hard links, the rest copied, as
# isolated.sh does, so that a test's fresh prefix costs seconds and little disk. Without a
# template, prefix-init.sh.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
template=${TOVREL_TEST_PREFIX_TEMPLATE:-}
if [ -z "$template" ] || [ ! -f "$template/system.reg" ]; then
  exec bash "$here/prefix-init.sh" "$@"
fi
rm -rf "$WINEPREFIX"
cp -al "$template" "$WINEPREFIX"
find "$WINEPREFIX" -type f ! \( -iname '*.dll' -o -iname '*.exe' -o -iname '*.drv' -o -iname '*.sys' \
  -o -iname '*.ocx' -o -iname '*.cpl' -o -iname '*.acm' -o -iname '*.ax' -o -iname '*.tlb' \
  -o -iname '*.ttf' -o -iname '*.nls' \) -print0 |
  xargs -0 -r sh -c 'for f; do cp -p "$f" "$f.copy" && mv -f "$f.copy" "$f" || exit 1; done' sh
if [ -n "${1:-}" ]; then
  if [ -f /usr/share/wine/fonts/marlett.ttf ]; then
    cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
  fi
  timeout 30 wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d "$1" /f >/dev/null 2>&1
  timeout 30 wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v "$1" /d 1280x1024 /f >/dev/null 2>&1
  timeout 60 wineserver -w
fi
