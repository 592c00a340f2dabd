#!/usr/bin/env bash
# Takes the user's guide's pictures from the real installer and program into docs/images/: the
# installer's components page, the main window with a list, the tray menu, the mail settings
# with their three accounts numbered, a test mail's result, an account's sign-in settings, an
# account sending through Graph, a
# failure message, a log file in Notepad, TCP chosen as the kind, the options window, the window
# of the chat and webhook destinations, the status window with its 24-hour and 7-day graphs, the parent
# window, and the
# uninstaller's page for the user's data. The program is installed by the build's own installer (build/dist), as a user
# installs it.
# Runs Wine in a fresh prefix of its own (build/wineprefix-shots) whose programs share one
# virtual desktop, so that windows have captions and frames and the notification area shows,
# in Japanese (ja_JP.UTF-8), on a display of its own, and, as root, in a network namespace
# with only loopback; the web view's engine is off. Usage: scripts/screenshots.sh
#
# The windows (main, options, 通知先, mail settings, sign-in, 状況) at 100 %, 150 % and 200 % (96, 144
# and 192 DPI, the prefix's LogPixels, one start of the build's Tovrel.exe each), each checked for text that does not fit its control and
# for controls on top of one another: the 150 % pictures go to docs/images/dpi150-*.png.
# scripts/screenshots.sh --dpi-only DIR takes only those, into DIR, with the report
# DIR/layout.txt, and ends with 1 when a window has a fault (the test app_dpi_layout_test).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
dpi_only=""
if [ "${1:-}" = --dpi-only ]; then
  dpi_only=${2:?usage: scripts/screenshots.sh --dpi-only DIR}
  mkdir -p "$dpi_only"
  dpi_only=$(cd "$dpi_only" && pwd)
fi

if [ -z "${TOVREL_SHOTS_INSIDE:-}" ]; then
  bash scripts/setup.sh
  bash scripts/build.sh windows
  # Nothing but loopback: the pictures' targets are on 127.0.0.1 or never reached.
  if [ "$(id -u)" -eq 0 ] && unshare --net true 2>/dev/null; then
    exec unshare --net env TOVREL_SHOTS_INSIDE=1 bash -c 'ip link set lo up && exec bash scripts/screenshots.sh "$@"' _ "$@"
  elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
    exec sudo -E unshare --net env TOVREL_SHOTS_INSIDE=1 bash -c 'ip link set lo up && exec bash scripts/screenshots.sh "$@"' _ "$@"
  fi
  echo "screenshots: needs root or sudo for a network namespace of loopback only" >&2
  exit 1
fi

tool="$root/build/bin/tovrel_release_tool.exe"
nsh="$root/build/release/Tovrel.nsh"
[ -f "$tool" ] && [ -f "$nsh" ] || { echo "screenshots: build/ lacks $tool or $nsh" >&2; exit 1; }
nsh_value() { sed -n "s/^!define $1 \"\\{0,1\\}\\([^\"]*\\)\"\\{0,1\\}\$/\\1/p" "$nsh"; }
version=$(nsh_value VERSION)
name=$(nsh_value RELEASE_NAME)
product=$(nsh_value PRODUCT)
setup="$root/build/dist/$name-setup.exe"
[ -n "$dpi_only" ] || [ -f "$setup" ] || { echo "screenshots: build/ lacks $setup" >&2; exit 1; }
images="$root/docs/images"
mkdir -p "$images"

# Japanese Windows as the users have it: Wine's own texts, and code page 932 for Notepad.
if ! locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$'; then
  localedef -i ja_JP -c -f UTF-8 ja_JP.UTF-8
fi
export LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
export WINEPREFIX="$root/build/wineprefix-shots"
[ -z "$dpi_only" ] || export WINEPREFIX="$root/build/wineprefix-dpi-shots"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

xvfb_pid="" http_pid="" smtp_pid="" tovrel_pid="" notepad_pid="" status_pid=""
work=$(mktemp -d /tmp/tovrel-shots.XXXXXX)
cleanup() {
  for pid in "$tovrel_pid" "$notepad_pid" "$http_pid" "$smtp_pid" "$status_pid"; do
    if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
  done
  timeout 30 wineserver -k 2>/dev/null || true
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

source tests/wine/own-display.sh
# Room for the main window at 200 %.
export OWN_DISPLAY_SIZE=2400x2000
own_display 181 220 || { echo "screenshots: no free X display in :181..:220"; exit 1; }

if [ -n "$dpi_only" ]; then
  # A test's: from the run's template when it has one, which costs little disk.
  bash tests/wine/prefix-from-template.sh shots
else
  bash tests/wine/prefix-init.sh shots
fi
timeout 30 wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v shots /d 2400x2000 /f >/dev/null 2>&1

t() { timeout 60 wine "$tool" "$@" 2>/dev/null | tr -d '\r'; return "${PIPESTATUS[0]}"; }
shot() {  # name geometry [convert options...]
  local file=$1 geometry=$2
  shift 2
  xwd -root -silent -display "$DISPLAY" |
    convert xwd:- -crop "$geometry" +repage "$@" "$images/$file.png"
  echo "screenshots: $images/$file.png ($geometry)"
}
until_shown() {  # window regex: waits up to 30 s for a page of the window that matches
  local until=$((SECONDS + 30))
  until t window-dump "$1" | grep -qP -- "$2"; do
    [ $SECONDS -lt $until ] || { echo "screenshots: $1 never showed $2" >&2; exit 1; }
    sleep 1
  done
  sleep 1  # it paints
}
profile='HKCU\Software\Quenfold\Tovrel'
data=$(winepath -u 'C:\ProgramData\Tovrel')
folder_w="C:\\Program Files (x86)\\$product"
folder=$(winepath -u "$folder_w")
program="$folder_w\\$product.exe"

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

# ---- the windows at each DPI, from the build's own Tovrel.exe in a folder of the prefix
dpi_shots() {  # DIR PREFIX: pictures DIR/<PREFIX><window>-<dpi>.png, report DIR/layout.txt
  local out=$1 prefix=$2 dpi faults=0 main_title="Tovrel Ver$version"
  local folder_dpi
  folder_dpi=$(winepath -u 'C:\users\Public\TovrelDpi')
  mkdir -p "$folder_dpi" "$data/Log"
  cp "$root/build/bin/$product.exe" "$folder_dpi/"
  : > "$out/layout.txt"
  targets 'HTTP　|　80ポート　|　www.example.co.jp/status' \
          'HTTPS　|　443ポート　|　shop.example.co.jp' \
          'TCP　|　5432ポート　|　db.example.co.jp'
  # No pass and no first start's balloon while the pictures are taken.
  wine reg add "$profile\\Options" /v TrayHintShown /t REG_DWORD /d 1 /f >/dev/null 2>&1
  for dpi in 96 144 192; do
    timeout 30 wineserver -k 2>/dev/null || true
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\Fonts' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
    wine reg add 'HKCC\Software\Fonts' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
    timeout 30 wineserver -w 2>/dev/null || true
    wine 'C:\users\Public\TovrelDpi\Tovrel.exe' >/dev/null 2>&1 &
    tovrel_pid=$!
    t wait-main 60000 >/dev/null || { echo "screenshots: no main window at $dpi DPI" >&2; return 1; }
    t move "$main_title" 10 10 >/dev/null
    sleep 2
    check_window() {  # title name
      local report
      report=$(t layout-check "$1") || faults=$((faults + 1))
      printf '%s at %s DPI:\n%s\n' "$2" "$dpi" "$report" >> "$out/layout.txt"
      shot_to "$out/$prefix$2-$dpi.png" "$(t rect "$1")"
    }
    check_window "$main_title" main
    # The check itself: a label given more text than it holds is found, and named.
    local label=""
    label=$(t window-dump "$main_title" | awk -F'\t' '$2 == 1015 { print $4 }')
    t set-text interval-label '現在の監視間隔は、0時間15分（この文はラベルに入りきらないほど長くしてあります）' >/dev/null
    local found
    found=$(t layout-check "$main_title" || true)  # exit code 3: faults found, as wanted here
    if grep -qP '^clipped\t1015\t' <<< "$found"; then
      echo "the check finds a label that does not hold its text at $dpi DPI: yes" >> "$out/layout.txt"
    else
      echo "the check finds a label that does not hold its text at $dpi DPI: NO" >> "$out/layout.txt"
      faults=$((faults + 1))
    fi
    t set-text interval-label "$label" >/dev/null
    t post-click options >/dev/null
    t move 'オプション設定' 1200 10 >/dev/null
    sleep 2
    check_window 'オプション設定' options
    # The chats and webhooks, "通知先", from the options window; closed storing nothing.
    t window-press 'オプション設定' 1057 >/dev/null
    t move '通知先' 10 1100 >/dev/null
    sleep 2
    check_window '通知先' channels
    t window-press '通知先' 2 >/dev/null || true
    t window-gone '通知先' 10000 >/dev/null || true
    t window-press 'オプション設定' 1050 >/dev/null || true
    t window-gone 'オプション設定' 10000 >/dev/null || true
    t post-click mail-settings >/dev/null
    t move 'メールアドレスの設定' 10 10 >/dev/null
    sleep 2
    check_window 'メールアドレスの設定' mail-settings
    # Account 3 signs in with Microsoft: its sign-in settings, beside the mail settings.
    t mail-account 3 'oncall@example.ne.jp' 'tovrel@example.co.jp' 'smtp.office365.com' \
      'tovrel@example.co.jp' '' 587 >/dev/null
    t window-choose 'メールアドレスの設定' 1044 2 >/dev/null
    t window-press 'メールアドレスの設定' 1049 >/dev/null
    t move 'サインインの設定' 10 1100 >/dev/null
    sleep 2
    check_window 'サインインの設定' sign-in
    t window-press 'サインインの設定' 1106 >/dev/null || true
    t window-gone 'サインインの設定' 10000 >/dev/null || true
    t mail-close >/dev/null || true
    # The status window, 「状況」, from the main window: modeless, it is left open to the end.
    t window-press "$main_title" 1042 >/dev/null
    t move '状況' 10 10 >/dev/null
    sleep 2
    check_window '状況' status
    end_tovrel
  done
  timeout 30 wineserver -k 2>/dev/null || true
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\Fonts' /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1
  wine reg add 'HKCC\Software\Fonts' /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1
  echo "screenshots: $faults window(s) with faults; $out/layout.txt"
  [ "$faults" -eq 0 ]
}
shot_to() {  # file geometry
  xwd -root -silent -display "$DISPLAY" | convert xwd:- -crop "$2" +repage "$1"
}

if [ -n "$dpi_only" ]; then
  status=0
  dpi_shots "$dpi_only" "" || status=1
  # Its prefix is of no use after the run (and is large).
  timeout 30 wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
  exit "$status"
fi

# ---- 1: the installer by hand, the start at sign-in ticked on its components page
setup_window="$product $version セットアップ"
wine "$setup" >/dev/null 2>&1 &
t window-press "インストールの言語 / Installer Language" 1 >/dev/null
until_shown "$setup_window" 'ようこそ$'
t window-press "$setup_window" 1 >/dev/null
until_shown "$setup_window" '^Static\t\d+\t-\t使用許諾契約$'
t window-press "$setup_window" 1 >/dev/null
until_shown "$setup_window" '^Static\t\d+\t-\t構成要素の選択$'
read -r x y < <(t tree-item-point "$setup_window" 1)
t click-at "$x" "$y" >/dev/null
sleep 1
shot installer-components "$(t rect "$setup_window")"
t window-press "$setup_window" 1 >/dev/null
until_shown "$setup_window" '^Static\t\d+\t-\tインストール先の選択$'
t window-press "$setup_window" 1 >/dev/null
until_shown "$setup_window" 'セットアップの完了$'
t window-tick "$setup_window" "$product を起動する" >/dev/null  # started below, with a list
t window-press "$setup_window" 1 >/dev/null
t window-gone "$setup_window" 30000 >/dev/null

# ---- 2: the main window with a list, the tray menu, the mail settings, a test mail
targets 'HTTP　|　80ポート　|　www.example.co.jp/status' \
        'HTTPS　|　443ポート　|　shop.example.co.jp' \
        'PING　|　192.0.2.10'
wine reg add "$profile\\LogStrings" /v IsWriteLog /t REG_DWORD /d 1 /f >/dev/null 2>&1
# The first start's balloon would stand over the tray menu's picture.
wine reg add "$profile\\Options" /v TrayHintShown /t REG_DWORD /d 1 /f >/dev/null 2>&1
start_tovrel
shot main "$(t rect "Tovrel Ver$version")"

# The icon sits at the right end of the taskbar; the menu opens at the pointer.
t tray-press 1262 1013 >/dev/null
menu=$(t menu-rect 10000)
read -r mw mh mx my < <(echo "$menu" | sed 's/[x+]/ /g')
# The pointer on "開く", as a user about to choose it.
t pointer $(( mx + mw / 2 )) $(( my + 10 )) >/dev/null
sleep 1
# From left of the menu to the screen's corner, the icon at the taskbar's end included, at
# twice the size, so that the menu's words read as they do on a screen.
left=$(( mx - 100 )) top=$(( my - 30 ))
shot tray-menu "$(( 1280 - left ))x$(( 1024 - top ))+$left+$top" -filter point -resize 200%
t close-menu >/dev/null || true

mail_window="メールアドレスの設定"
t post-click mail-settings >/dev/null
t mail-account 1 'alerts@example.co.jp' 'yourname@gmail.com' 'smtp.gmail.com' \
  'yourname@gmail.com' 'abcdefghijklmnop' 465 >/dev/null
t mail-account 2 'alerts@example.co.jp' 'tovrel@example.co.jp' 'mail.example.co.jp' \
  'tovrel' 'password' 587 >/dev/null
t mail-account 3 'oncall@example.ne.jp' 'tovrel@example.co.jp' 'smtp.example.ne.jp' \
  'tovrel@example.ne.jp' 'password' 587 >/dev/null
sleep 1
# The panels carry their accounts' numbers themselves.
shot mail-settings "$(t rect "$mail_window")"

# The test against a scripted SMTP server on loopback: at port 18025 it takes the mail, at
# 18026 it refuses the password as Gmail refuses a normal one, and nobody answers 18027.
/usr/bin/python3 - 18025 18026 "$work/smtp.ready" >/dev/null 2>&1 <<'EOF' &
import socketserver, sys, threading

class Session(socketserver.StreamRequestHandler):
    def handle(self):
        refuse = self.server.server_address[1] == int(sys.argv[2])
        say = lambda text: self.wfile.write((text + "\r\n").encode())
        say("220 localhost ESMTP")
        stage = None
        for raw in self.rfile:
            line = raw.decode("ascii", "replace").strip()
            command = line.upper()
            if stage == "user":
                say("334 UGFzc3dvcmQ6")
                stage = "password"
            elif stage == "password":
                say("535 5.7.8 Username and Password not accepted." if refuse else "235 2.7.0 Accepted")
                stage = None
            elif stage == "data":
                if line == ".":
                    say("250 2.0.0 OK")
                    stage = None
            elif command.startswith("EHLO"):
                say("250-localhost")
                say("250 AUTH LOGIN")
            elif command.startswith("AUTH LOGIN"):
                say("334 VXNlcm5hbWU6")
                stage = "user"
            elif command == "DATA":
                say("354 Go ahead")
                stage = "data"
            elif command == "QUIT":
                say("221 2.0.0 Bye")
                return
            else:
                say("250 2.1.0 OK")

socketserver.ThreadingTCPServer.allow_reuse_address = True
servers = [socketserver.ThreadingTCPServer(("127.0.0.1", int(p)), Session) for p in sys.argv[1:3]]
threading.Thread(target=servers[1].serve_forever, daemon=True).start()
open(sys.argv[3], "w").close()
servers[0].serve_forever()
EOF
smtp_pid=$!
for _ in $(seq 1 100); do [ -e "$work/smtp.ready" ] && break; sleep 0.1; done
for n in 1 2 3; do
  t mail-account "$n" 'alerts@example.co.jp' 'yourname@gmail.com' localhost \
    'yourname@gmail.com' 'password' $(( 18024 + n )) >/dev/null
done
t mail-test >/dev/null
box=$(t wait-box 120000) || { echo "screenshots: no test result" >&2; exit 1; }
sleep 1
shot mail-test "$box"
t close-box >/dev/null
# Account 3 signs in with Microsoft: its login method (IDC_AUTH_METHOD3, item 2), then its
# サインイン… (IDC_SIGN_IN3) opens the sign-in settings, moved beside the mail settings so
# that it paints; closed with 閉じる (IDC_OAUTH_CLOSE).
t window-choose "$mail_window" 1044 2 >/dev/null
t window-press "$mail_window" 1049 >/dev/null
t move 'サインインの設定' 600 60 >/dev/null
sleep 2
shot sign-in "$(t rect 'サインインの設定')"
t window-press 'サインインの設定' 1106 >/dev/null || true
t window-gone 'サインインの設定' 10000 >/dev/null || true
# Account 3 sends through Microsoft Graph instead (item 4): its server, password and port
# close, as Graph's mail needs none of them.
t window-choose "$mail_window" 1044 4 >/dev/null
sleep 1
shot mail-graph "$(t rect "$mail_window")"
t mail-close >/dev/null || true
kill "$smtp_pid" 2>/dev/null || true
smtp_pid=""
end_tovrel

# ---- 3: a pass of the worker at once: one answering target, one that never answers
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

# ---- 4: the day's log in Notepad
log=$(ls "$data/Log/"*LogFile.txt | head -1)
logname=$(basename "$log")
wine notepad "C:\\ProgramData\\Tovrel\\Log\\$logname" >/dev/null 2>&1 &
notepad_pid=$!
t resize "$logname - メモ帳" 640 260 >/dev/null
sleep 2
shot log-notepad "$(t rect "$logname - メモ帳")"
kill "$notepad_pid" 2>/dev/null || true
notepad_pid=""

# ---- 5: TCP chosen in the kind list, and the options window
targets 'HTTP　|　80ポート　|　www.example.co.jp/status' \
        'HTTPS　|　443ポート　|　shop.example.co.jp' \
        'TCP　|　5432ポート　|　db.example.co.jp'
# The interval as users have it: no pass (and no box) while the pictures are taken.
wine reg add "$profile\\TimeString" /v MinutesString /d 15 /f >/dev/null 2>&1
wine reg add "$profile\\Options" /v CertWarnDays /t REG_DWORD /d 30 /f >/dev/null 2>&1
# The alert rules as the guide's example has them.
wine reg add "$profile\\Options" /v NotifyOnChange /t REG_DWORD /d 1 /f >/dev/null 2>&1
wine reg add "$profile\\Options" /v RemindMinutes /t REG_DWORD /d 60 /f >/dev/null 2>&1
wine reg add "$profile\\Options" /v RemindTimes /t REG_DWORD /d 3 /f >/dev/null 2>&1
wine reg add "$profile\\Options" /v SummaryAbove /t REG_DWORD /d 5 /f >/dev/null 2>&1
wine reg add "$profile\\Options" /v Maintenance /d '火 02:00-04:00; 毎日 23:30-24:00' /f >/dev/null 2>&1
start_tovrel
t set-text address 'mail.example.co.jp' >/dev/null
t choose kind 3 >/dev/null
t set-text port '25' >/dev/null
sleep 1
shot kind-tcp "$(t rect "Tovrel Ver$version")"
t post-click options >/dev/null
# A window that lies wholly inside another stays black in Wine's desktop (an open combo list
# does too): beside the main window it paints.
# Two columns wide: it starts over the main window's right edge so that all of it shows.
t move 'オプション設定' 400 40 >/dev/null
sleep 2
shot options "$(t rect 'オプション設定')"
# Lower, so that the window 通知先 below does not lie wholly inside it.
t move 'オプション設定' 400 330 >/dev/null
# The window 通知先 from its button: a Teams workflow's address (masked, its host shown), then a
# plain webhook over http://, which is warned of.
t window-press 'オプション設定' 1057 >/dev/null
t move '通知先' 560 60 >/dev/null
t window-choose '通知先' 1202 1 >/dev/null
t window-set-text '通知先' 1203 \
  'https://prod-00.japaneast.logic.azure.com:443/workflows/0123456789abcdef/triggers/manual/paths/invoke?sig=EXAMPLE' >/dev/null
sleep 2
shot channels "$(t rect '通知先')"
t window-choose '通知先' 1201 1 >/dev/null
t window-choose '通知先' 1202 6 >/dev/null
t window-set-text '通知先' 1203 'http://192.0.2.20:8080/tovrel' >/dev/null
sleep 2
shot channels-webhook "$(t rect '通知先')"
t window-press '通知先' 1209 >/dev/null || true
t window-gone '通知先' 10000 >/dev/null || true
t window-press 'オプション設定' 1050 >/dev/null || true
t window-gone 'オプション設定' 10000 >/dev/null || true
# The parent window for the database, its parent the web server.
t select list 2 >/dev/null
t post-click parents >/dev/null
until_shown '親の設定' '親'
t move '親の設定' 530 40 >/dev/null
t window-choose '親の設定' 1061 0 >/dev/null
sleep 2
shot parents "$(t rect '親の設定')"
t window-press '親の設定' 2 >/dev/null || true
t window-gone '親の設定' 10000 >/dev/null || true
end_tovrel

# ---- 5b: the status window 「状況」 with its 24-hour graph, and the 7-day graph: the program's
# own window class and template (tovrel_status_shot) over a week of sample results, since a
# fresh install has kept none yet
for span in day week; do
  wine "$root/build/bin/tovrel_status_shot.exe" "$span" >/dev/null 2>&1 &
  status_pid=$!
  until_shown '状況' '^SysListView32\t1060\t'
  t move '状況' 40 40 >/dev/null
  sleep 2
  if [ "$span" = day ]; then name=status; else name=status-week; fi
  shot "$name" "$(t rect '状況')"
  kill "$status_pid" 2>/dev/null || true
  wait "$status_pid" 2>/dev/null || true
  status_pid=""
done

# ---- 6: the uninstaller's page for the user's data; then cancelled
uninstall_window="$product $version アンインストール"
wine "$folder_w\\uninstall.exe" >/dev/null 2>&1 &
until_shown "$uninstall_window" 'のアンインストール$'
t window-press "$uninstall_window" 1 >/dev/null
until_shown "$uninstall_window" '^Static\t\d+\t-\tユーザーデータ$'
shot uninstall-data "$(t rect "$uninstall_window")"
t window-press "$uninstall_window" 2 >/dev/null

# ---- 7: the windows at 100 %, 150 % and 200 %, checked; the guide shows them at 150 %
end_tovrel
mkdir -p "$work/dpi"
dpi_shots "$work/dpi" "" || { cat "$work/dpi/layout.txt"; exit 1; }
for window in main options mail-settings sign-in; do
  cp "$work/dpi/$window-144.png" "$images/dpi150-$window.png"
  echo "screenshots: $images/dpi150-$window.png"
done
