#!/usr/bin/env bash
# screenshot.sh BINARY_DIR TOOL_EXE
# Starts Tovrel.exe from a folder of its own, shoots the main dialog and the mail settings
# dialog from the virtual display into BINARY_DIR/artifacts/, and ends the program by its pid
# (never wineserver -k: other tests share the Wine server).
set -uo pipefail
bin=$1 tool=$2
art="$bin/artifacts"
mkdir -p "$art"
convert=/usr/bin/convert
[ -x "$convert" ] || convert=convert
[ -n "${DISPLAY:-}" ] || { echo "no DISPLAY"; exit 1; }

dir=$(mktemp -d /tmp/tovrel-shot.XXXXXX)
pid=""
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null
  fi
  wine "$tool" reset >/dev/null 2>&1
  rm -rf "$dir"
}
trap cleanup EXIT

cp "$bin/bin/Tovrel.exe" "$dir/" && cp "$bin/bin/stub/Kestping.exe" "$dir/" || exit 1
wine "$tool" prepare || { echo "prepare failed"; exit 1; }

wine "$dir/Tovrel.exe" >/dev/null 2>&1 &
pid=$!

shoot() {  # name [crop]
  xwd -root -silent -display "$DISPLAY" | "$convert" xwd:- "$art/$1.png" || return 1
  if [ -n "${2:-}" ]; then
    "$convert" "$art/$1.png" -crop "$2" +repage "$art/$1-window.png" || return 1
  fi
  echo "saved $art/$1.png ${2:+($2)}"
}

rect=$(timeout 60 wine "$tool" wait | tr -d '\r') || { echo "main dialog did not show"; exit 1; }
sleep 1   # let the dialog paint its pictures
shoot main "$rect" || exit 1

rect=$(timeout 30 wine "$tool" open-mail | tr -d '\r') || { echo "mail dialog did not show"; exit 1; }
sleep 1
shoot mail-settings "$rect" || exit 1

timeout 30 wine "$tool" close-mail || echo "mail dialog did not close"
timeout 30 wine "$tool" exit || echo "program did not end by its button"
for _ in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$pid" 2>/dev/null; then echo "program still running after 終了"; exit 1; fi
pid=""
exit 0
