#!/usr/bin/env bash
# release-test.sh BUILD_DIR DIST_DIR VERSION VERSION4 TOOL_EXE EXAMPLES PELLQUIN_VERSION4
# The release packages under Wine, in a fresh prefix and on a display of their own, with the
# prefix's virtual desktop on (captions, frames and a notification area, as on Windows):
#   - the zip holds exactly the expected files, the guides as text in their code pages;
#   - every program's version resource reads back as VERSION4, Pellquin.dll's as the version
#     its callers have always seen (PELLQUIN_VERSION4);
#   - setup.exe /S /STARTUP: files, Start menu entry, Run entry, "Apps and features" entry, type
#     library registration; the installed Tovrel.exe starts and its tray icon is there; the
#     guide's C examples load the installed Pellquin.dll and call SendMail;
#   - uninstall.exe /S with Tovrel running: Tovrel ends through its window and stores the log
#     switch; files, shortcut, entries and registration go; list, log and settings stay;
#   - the zip's Tovrel.exe runs from a folder outside Program Files.
# EXAMPLES is a comma-separated list of the guide example programs.
# Every process started here is ended by its id, or with this prefix's own wineserver.
set -uo pipefail
build=$1 dist=$2 version=$3 version4=$4 tool=$5 examples=$6 pellquin_version4=$7
source_dir=${TOVREL_SOURCE_DIR:?}

zip="$dist/Tovrel-$version-win32.zip"
setup="$dist/Tovrel-$version-setup.exe"
tip="サーバーを監視"
libid="{39FD9828-D610-4545-816B-4E5320363131}"
uninstall_key='Software\Microsoft\Windows\CurrentVersion\Uninstall\Tovrel'
run_key='Software\Microsoft\Windows\CurrentVersion\Run'
profile_key='Software\Quenfold\Tovrel'

export WINEPREFIX="$build/wineprefix-release"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export LANG=C.UTF-8

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
check() {  # description command...
  local what=$1; shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}

xvfb_pid=""
tovrel_pid=""
cleanup() {
  if [ -n "$tovrel_pid" ]; then kill "$tovrel_pid" 2>/dev/null; fi
  timeout 30 wineserver -k 2>/dev/null
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null; fi
}
trap cleanup EXIT

for f in "$zip" "$setup" "$tool"; do
  [ -f "$f" ] || { echo "FAIL: missing $f"; exit 1; }
done

# ---- the zip, read on the host
expected="Tovrel.exe TovrelProbe.exe Kestping.exe Pellquin.dll guide-ja.txt guide-en.txt LICENSE.txt"
check "zip holds exactly: $expected" \
  python3 - "$zip" "$expected" <<'EOF'
import sys, zipfile
names = sorted(zipfile.ZipFile(sys.argv[1]).namelist())
want = sorted(sys.argv[2].split())
if names != want:
    print("zip holds", names, "expected", want)
    sys.exit(1)
EOF
check "guide-ja.txt is docs/guide-ja.md in code page 932 with CR LF; guide-en.txt UTF-8 with BOM and CR LF" \
  python3 - "$zip" "$source_dir" <<'EOF'
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1]); src = sys.argv[2]
def lines_ok(data, name):
    body = data.split(b"\r\n")
    if body[-1] != b"" or any(b"\n" in line or b"\r" in line for line in body):
        print(name, "has a line not ended by CR LF"); return False
    return True
ja = z.read("guide-ja.txt")
en = z.read("guide-en.txt")
ok = lines_ok(ja, "guide-ja.txt") and lines_ok(en, "guide-en.txt")
if ja.decode("cp932").replace("\r\n", "\n") != open(src + "/docs/guide-ja.md", encoding="utf-8").read():
    print("guide-ja.txt differs from docs/guide-ja.md"); ok = False
if not en.startswith(b"\xef\xbb\xbf") or en[3:].decode("utf-8").replace("\r\n", "\n") != open(src + "/docs/guide-en.md", encoding="utf-8").read():
    print("guide-en.txt differs from docs/guide-en.md"); ok = False
if "All rights reserved." not in z.read("LICENSE.txt").decode("cp932"):
    print("LICENSE.txt holds no notice"); ok = False
sys.exit(0 if ok else 1)
EOF

# ---- a fresh prefix with its virtual desktop, on a display of its own
source "$source_dir/tests/wine/own-display.sh"
own_display 140 180 || { echo "FAIL: no free X display in :140..:180"; exit 1; }
bash "$source_dir/tests/wine/prefix-init.sh" Default || { echo "FAIL: a fresh prefix"; exit 1; }

t() { timeout 60 wine "$tool" "$@" 2>/dev/null | tr -d '\r'; return "${PIPESTATUS[0]}"; }
host_path() { winepath -u "$1" 2>/dev/null; }

program_files=$(host_path 'C:\Program Files (x86)\Tovrel')
start_menu=$(host_path 'C:\ProgramData\Microsoft\Windows\Start Menu\Programs')
data=$(host_path 'C:\ProgramData\Tovrel')
installed_exe='C:\Program Files (x86)\Tovrel\Tovrel.exe'

# ---- versions, from the zip's files and the installer itself
unpacked=$(mktemp -d /tmp/tovrel-release-test.XXXXXX)
trap 'cleanup; rm -rf "$unpacked"' EXIT
(cd "$unpacked" && unzip -q "$zip") || fail "unzip"
binaries=(Tovrel.exe TovrelProbe.exe Kestping.exe Pellquin.dll)
for b in "${binaries[@]}"; do
  got=$(t version "$(winepath -w "$unpacked/$b")")
  v=$version4
  [ "$b" = Pellquin.dll ] && v=$pellquin_version4
  want="fixed=$v product=$v FileVersion=$v ProductVersion=$v"
  check "$b version resource: $got" [ "$got" = "$want" ]
done
got=$(t version "$(winepath -w "$setup")")
check "setup.exe version resource: $got" [ "$got" = "fixed=$version4 product=$version4 FileVersion=$version4 ProductVersion=$version4" ]

# ---- silent install, with the start at sign-in
timeout 120 wine "$setup" /S /STARTUP >/dev/null 2>&1
check "installer /S ends with 0" [ $? -eq 0 ]
timeout 60 wineserver -w
for f in "${binaries[@]}" guide-ja.txt guide-en.txt LICENSE.txt uninstall.exe; do
  check "installed $f" [ -f "$program_files/$f" ]
done
check "installed Tovrel.exe is the zip's" cmp -s "$program_files/Tovrel.exe" "$unpacked/Tovrel.exe"
check "Start menu entry" [ -f "$start_menu/Tovrel.lnk" ]
check "Run entry" [ "$(t reg HKCU "$run_key" Tovrel)" = "\"$installed_exe\"" ]
for pair in "DisplayName=Tovrel $version" "DisplayVersion=$version" "Publisher=Quenfold" \
            "DisplayIcon=$installed_exe,0" \
            "UninstallString=\"C:\\Program Files (x86)\\Tovrel\\uninstall.exe\"" \
            "QuietUninstallString=\"C:\\Program Files (x86)\\Tovrel\\uninstall.exe\" /S"; do
  name=${pair%%=*} want=${pair#*=}
  check "uninstall entry $name = $want" [ "$(t reg HKLM "$uninstall_key" "$name")" = "$want" ]
done
size=$(t reg HKLM "$uninstall_key" EstimatedSize)
check "uninstall entry EstimatedSize ($size KiB) near the files' size" \
  [ "${size:-0}" -ge $(( $(du -sk "$program_files" | cut -f1) / 2 )) ]
check "type library registered with the installed library" \
  [ "$(t reg HKCR "TypeLib\\$libid\\1.0\\409\\win32" "")" = 'C:\Program Files (x86)\Tovrel\Pellquin.dll' ]

# The guide's C examples call SendMail in the installed library (no account: nothing is sent).
IFS=, read -r -a example_list <<< "$examples"
for e in "${example_list[@]}"; do
  timeout 60 wine "$e" >/dev/null 2>&1
  check "$(basename "$e") loads the installed Pellquin.dll and calls SendMail" [ $? -eq 0 ]
done

# ---- the installed Tovrel runs, with its tray icon; user data to keep
mkdir -p "$data/Log"
printf 'HTTP　|　80ポート　|　127.0.0.1\r\n' | iconv -f UTF-8 -t CP932 > "$data/URL.TXT"
printf 'kept log line\r\n' > "$data/Log/20261222LogFile.txt"
timeout 30 wine reg add "HKCU\\$profile_key\\LogStrings" /v IsWriteLog /t REG_DWORD /d 0 /f >/dev/null 2>&1
timeout 30 wine reg add "HKCU\\$profile_key\\TimeString" /v HourString /d 2 /f >/dev/null 2>&1
list_before=$(md5sum < "$data/URL.TXT")
wine "$installed_exe" >/dev/null 2>&1 &
tovrel_pid=$!
running=$(t wait-main 60000)
check "installed Tovrel.exe shows its window ($running)" [ "$running" = "$installed_exe" ]
check "its tray icon is in the notification area (tip $tip)" t tray-tip "$tip" 30000
check "log switch starts unticked" [ "$(t checked 1034)" = 0 ]
t click 1034 >/dev/null
check "log switch ticked by a click" [ "$(t checked 1034)" = 1 ]

# ---- silent uninstall while it runs
timeout 120 wine "$program_files/uninstall.exe" /S >/dev/null 2>&1
check "uninstaller /S ends with 0" [ $? -eq 0 ]
# It goes on from a copy of itself once its first process has ended.
timeout 120 wineserver -w
check "uninstaller ended every program of the prefix" [ $? -eq 0 ]
if kill -0 "$tovrel_pid" 2>/dev/null; then fail "Tovrel still running"; else pass "Tovrel ended"; fi
tovrel_pid=""
check "Tovrel stored the log switch on its way out (IsWriteLog 1)" \
  [ "$(t reg HKCU "$profile_key\\LogStrings" IsWriteLog)" = 1 ]
check "program folder removed" [ ! -e "$program_files" ]
check "Start menu entry removed" [ ! -e "$start_menu/Tovrel.lnk" ]
check "Run entry removed" [ "$(t reg HKCU "$run_key" Tovrel; echo $?)" = 1 ]
check "uninstall entry removed" [ "$(t reg HKLM "$uninstall_key"; echo $?)" = 1 ]
check "type library registration removed" [ "$(t reg HKCR "TypeLib\\$libid"; echo $?)" = 1 ]
check "list file kept as it was" [ "$(md5sum < "$data/URL.TXT")" = "$list_before" ]
check "log file kept" grep -q 'kept log line' "$data/Log/20261222LogFile.txt"
check "settings kept" [ "$(t reg HKCU "$profile_key\\TimeString" HourString)" = 2 ]

# ---- the uninstaller's own box: installed again, then uninstalled by hand with the user's
# data ticked for removal
timeout 120 wine "$setup" /S >/dev/null 2>&1
timeout 60 wineserver -w
check "installed again" [ -f "$program_files/Tovrel.exe" ]
language=$(t reg HKLM "$uninstall_key" InstallerLanguage)
if [ "$language" = 1041 ]; then
  window="Tovrel $version アンインストール" box="監視リスト、ログ、設定も削除する"
else
  window="Tovrel $version Uninstall" box="Also remove the target list, the logs and the settings"
fi
pass "the uninstaller speaks the installer's language ($language)"
timeout 60 wine "$program_files/uninstall.exe" >/dev/null 2>&1
check "confirmation page passed" t window-press "$window" 1
check "box ticked: $box" t window-tick "$window" "$box"
check "uninstall pressed" t window-press "$window" 1
for _ in $(seq 1 300); do [ -e "$data" ] || break; sleep 0.2; done
check "data folder removed" [ ! -e "$data" ]
t window-press "$window" 1 >/dev/null  # 閉じる
check "uninstaller window closed" t window-gone "$window" 30000
timeout 120 wineserver -w
check "program folder removed" [ ! -e "$program_files" ]
check "settings removed" [ "$(t reg HKCU "$profile_key"; echo $?)" = 1 ]
# The guide's examples gave Pellquin.dll a profile of its own: other programs' settings stay,
# and with them the maker's key.
check "Pellquin.dll's profile kept" [ "$(t reg HKCU 'Software\Quenfold\Pellquin\Info'; echo $?)" = 0 ]
check "uninstall entry removed" [ "$(t reg HKLM "$uninstall_key"; echo $?)" = 1 ]

# ---- the zip's Tovrel.exe from a folder of the user's, outside Program Files
# Wine's shell keeps an icon's tooltip tool after the icon is removed, until the shell ends: the
# tray check is sound only in a fresh desktop session, which the wait above has made.
portable=$(host_path 'C:\users\Public')/Portable\ Tovrel
mkdir -p "$portable"
(cd "$portable" && unzip -q -o "$zip") || fail "unzip into the portable folder"
portable_exe='C:\users\Public\Portable Tovrel\Tovrel.exe'
wine "$portable_exe" >/dev/null 2>&1 &
tovrel_pid=$!
running=$(t wait-main 60000)
check "portable Tovrel.exe shows its window ($running)" [ "$running" = "$portable_exe" ]
check "portable Tovrel.exe has its tray icon" t tray-tip "$tip" 30000
check "portable Tovrel.exe ends by its 終了 button" t exit
for _ in $(seq 1 100); do kill -0 "$tovrel_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$tovrel_pid" 2>/dev/null; then fail "portable Tovrel still running"; else tovrel_pid=""; fi

echo "release test: $failures failed checks"
[ "$failures" -eq 0 ]
