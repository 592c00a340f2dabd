#!/usr/bin/env bash
# Takes the user's guide's pictures from the real program into docs/images/: the main window
# with a list, the tray menu, the mail settings, a failure message, and a log file in Notepad.
# Runs Wine in a fresh prefix of its own (build/wineprefix-shots) whose programs share one
# virtual desktop, so that windows have captions and frames and the notification area shows,
# in Japanese (ja_JP.UTF-8), on a display of its own, and, as root, in a network namespace
# with only loopback; the web view's engine is off. Usage: scripts/screenshots.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

if [ -z "${TOVREL_SHOTS_INSIDE:-}" ]; then
  bash scripts/setup.sh
  bash scripts/build.sh windows
  # Nothing but loopback: the pictures' targets are on 127.0.0.1 or never reached.
  if [ "$(id -u)" -eq 0 ] && unshare --net true 2>/dev/null; then
    exec unshare --net env TOVREL_SHOTS_INSIDE=1 bash -c 'ip link set lo up && exec bash scripts/screenshots.sh'
  elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
    exec sudo -E unshare --net env TOVREL_SHOTS_INSIDE=1 bash -c 'ip link set lo up && exec bash scripts/screenshots.sh'
  fi
  echo "screenshots: needs root or sudo for a network namespace of loopback only" >&2
  exit 1
fi

tool="$root/build/bin/tovrel_release_tool.exe"
exe="$root/build/bin/Tovrel.exe"
[ -f "$tool" ] && [ -f "$exe" ] || { echo "screenshots: build/ lacks $tool or $exe" >&2; exit 1; }
images="$root/docs/images"
mkdir -p "$images"

# Japanese Windows as the users have it: Wine's own texts, and code page 932 for Notepad.
if ! locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$'; then
  localedef -i ja_JP -c -f UTF-8 ja_JP.UTF-8
fi
export LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
export WINEPREFIX="$root/build/wineprefix-shots"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

xvfb_pid="" http_pid="" tovrel_pid="" notepad_pid=""
work=$(mktemp -d /tmp/tovrel-shots.XXXXXX)
cleanup() {
  for pid in "$tovrel_pid" "$notepad_pid" "$http_pid"; do
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
  done
  timeout 30 wineserver -k 2>/dev/null || true
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

source tests/wine/own-display.sh
own_display 181 220 || { echo "screenshots: no free X display in :181..:220"; exit 1; }

bash tests/wine/prefix-init.sh shots

t() { timeout 60 wine "$tool" "$@" 2>/dev/null | tr -d '\r'; return "${PIPESTATUS[0]}"; }
shot() {  # name geometry
  xwd -root -silent -display "$DISPLAY" | convert xwd:- -crop "$2" +repage "$images/$1.png"
  echo "screenshots: $images/$1.png ($2)"
}
profile='HKCU\Software\Quenfold\Tovrel'
data=$(winepath -u 'C:\ProgramData\Tovrel')
folder=$(winepath -u 'C:\Program Files (x86)\Tovrel')
mkdir -p "$folder"
for f in Tovrel.exe Kestping.exe; do cp "$root/build/bin/$f" "$folder/"; done
program='C:\Program Files (x86)\Tovrel\Tovrel.exe'

targets() {  # lines, in UTF-8, to URL.TXT in code page 932
  mkdir -p "$data/Log"
  printf '%s\r\n' "$@" | iconv -f UTF-8 -t CP932 > "$data/URL.TXT"
}
start_tovrel() {
  wine "$program" >/dev/null 2>&1 &
  tovrel_pid=$!
  t wait-main 60000 >/dev/null || { echo "screenshots: the main window did not show" >&2; exit 1; }
  sleep 1  # the pictures paint
}
end_tovrel() {
  t exit >/dev/null || true
  for _ in $(seq 1 100); do kill -0 "$tovrel_pid" 2>/dev/null || break; sleep 0.1; done
  tovrel_pid=""
}

# ---- 1: the main window with a list, the tray menu, the mail settings
targets 'HTTP　|　80ポート　|　www.example.co.jp/status' \
        'HTTPS　|　443ポート　|　shop.example.co.jp' \
        'PING　|　192.0.2.10'
wine reg add "$profile\\LogStrings" /v IsWriteLog /t REG_DWORD /d 1 /f >/dev/null 2>&1
start_tovrel
shot main "$(t rect 'Tovrel Ver1.13')"

# The icon sits at the right end of the taskbar; the menu opens at the pointer.
t tray-press 1262 1013 >/dev/null
menu=$(t menu-rect 10000)
read -r mw mh mx my < <(echo "$menu" | sed 's/[x+]/ /g')
# The pointer on "開く", as a user about to choose it.
t pointer $(( mx + mw / 2 )) $(( my + 10 )) >/dev/null
sleep 1
left=$(( mx - 160 )) top=$(( my - 60 ))
shot tray-menu "$(( 1280 - left ))x$(( 1024 - top ))+$left+$top"
t close-menu >/dev/null || true

t post-click 1017 >/dev/null
t mail-check 1020 >/dev/null
t mail-set 1017 'alerts@example.co.jp' >/dev/null
t mail-set 1018 'tovrel@example.co.jp' >/dev/null
t mail-set 1019 'smtp.example.co.jp' >/dev/null
t mail-set 1027 'tovrel@example.co.jp' >/dev/null
t mail-set 1028 'password' >/dev/null
t mail-set 1029 '587' >/dev/null
sleep 1
shot mail-settings "$(t rect 'メールアドレスの設定')"
t mail-close >/dev/null || true
end_tovrel

# ---- 2: a pass of the worker at once: one answering target, one that never answers
python3 -m http.server 18080 --bind 127.0.0.1 --directory "$work" >/dev/null 2>&1 &
http_pid=$!
targets 'HTTP　|　18080ポート　|　127.0.0.1' 'HTTP　|　18081ポート　|　127.0.0.1'
wine reg add "$profile\\TimeString" /v HourString /d 0 /f >/dev/null 2>&1
wine reg add "$profile\\TimeString" /v MinutesString /d 0 /f >/dev/null 2>&1
start_tovrel
box=$(t wait-box 90000) || { echo "screenshots: no failure message" >&2; exit 1; }
sleep 1
shot failure-message "$box"
t close-box >/dev/null
sleep 2  # the log line after the box
end_tovrel
kill "$http_pid" 2>/dev/null || true
http_pid=""

# ---- 3: the day's log in Notepad
log=$(ls "$data/Log/"*LogFile.txt | head -1)
name=$(basename "$log")
wine notepad "C:\\ProgramData\\Tovrel\\Log\\$name" >/dev/null 2>&1 &
notepad_pid=$!
t resize "$name - メモ帳" 640 260 >/dev/null
sleep 2
shot log-notepad "$(t rect "$name - メモ帳")"
kill "$notepad_pid" 2>/dev/null || true
notepad_pid=""
