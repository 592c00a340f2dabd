#!/usr/bin/env bash
# release-test.sh BUILD_DIR DIST_DIR FILES NSH TOOL_EXE EXAMPLES PELLQUIN_VERSION4
# The release packages under Wine, in a fresh prefix and on a display of their own, with the
# prefix's virtual desktop on (captions, frames and a notification area, as on Windows).
# FILES and NSH are the release's file list and the installer's include that the build wrote
# (installer/CMakeLists.txt): the version, the names and the files come from there.
#   - the zip holds exactly the release's files in its one folder Tovrel-<version>\, none of
#     an earlier release's; the licence is the MIT License, a Japanese explanation first, and
#     names every program; the guide's pages show their pictures from the release's own files;
#   - every program's version resource reads back as the release's, Pellquin.dll's as the
#     version its callers have always seen (PELLQUIN_VERSION4);
#   - setup.exe by hand, over the folder of an earlier release: the language box in Japanese
#     first with Japanese chosen, the pages in order, the licence Japanese first, the
#     components' names whole, the finish page's start of Tovrel; the earlier release's files
#     and Start menu entry go, the Start menu holds Tovrel, the guide and the uninstaller;
#   - setup.exe /S /STARTUP over the running Tovrel: it ends Tovrel, which stores the log switch;
#     the sign-in entry starts Tovrel with /tray; "Apps and features" entry, type library; the
#     guide's C examples load the installed Pellquin.dll and call SendMail;
#   - uninstall.exe /S while Tovrel shows a box of its window: it gives up at once and says so,
#     leaving everything; with Tovrel running free: Tovrel ends through its window and stores
#     the log switch; files, shortcuts, entries and registration go; list, log and settings stay;
#   - uninstall.exe by hand in Japanese: its texts as written for it, no half-width letters;
#     the user's data ticked for removal goes;
#   - the zip's Tovrel.exe runs from its folder outside Program Files;
#   - the zip unpacked into a fresh prefix: a first pass and a trial send from it.
# EXAMPLES is a comma-separated list of the guide example programs.
# Every process started here is ended by its id, or with this prefix's own wineserver.
set -uo pipefail
build=$1 dist=$2 files=$3 nsh=$4 tool=$5 examples=$6 pellquin_version4=$7
source_dir=${TOVREL_SOURCE_DIR:?}
here=$(cd "$(dirname "$0")" && pwd)

nsh_value() { sed -n "s/^!define $1 \"\\{0,1\\}\\([^\"]*\\)\"\\{0,1\\}\$/\\1/p" "$nsh"; }
version=$(nsh_value VERSION)
version4=$(nsh_value VERSION4)
name=$(nsh_value RELEASE_NAME)
product=$(nsh_value PRODUCT)
program=$(nsh_value PROGRAM)
profile_key=$(nsh_value PROFILE_KEY)
guide_ja=$(nsh_value GUIDE_JA)
guide_en=$(nsh_value GUIDE_EN)
mapfile -t shipped < <(awk -F'\t' '$2 != "leftover" { print $1 }' "$files")
mapfile -t leftovers < <(awk -F'\t' '$2 == "leftover" { print $1 }' "$files")
mapfile -t binaries < <(printf '%s\n' "${shipped[@]}" | grep -Ei '\.(exe|dll)$')

zip="$dist/$name-win32.zip"
setup="$dist/$name-setup.exe"
tip="サーバーを監視"
libid="{39FD9828-D610-4545-816B-4E5320363131}"
uninstall_key="Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$product"
run_key='Software\Microsoft\Windows\CurrentVersion\Run'
setup_window="$product $version セットアップ"
uninstall_window="$product $version アンインストール"
language_window="インストールの言語 / Installer Language"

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
has() { grep -qP -- "$2" <<< "$1"; }  # text regex (Perl, UTF-8)

xvfb_pid=""
tovrel_pid=""
unpacked=""
cleanup() {
  if [ -n "$tovrel_pid" ]; then kill "$tovrel_pid" 2>/dev/null; fi
  timeout 30 wineserver -k 2>/dev/null
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null; fi
  if [ -n "$unpacked" ]; then rm -rf "$unpacked"; fi
  # The prefixes are of no use after the run.
  rm -rf "$build/wineprefix-release-portable" "$build/wineprefix-release"
}
trap cleanup EXIT

for f in "$zip" "$setup" "$tool" "$files" "$nsh"; do
  [ -f "$f" ] || { echo "FAIL: missing $f"; exit 1; }
done
[ -n "$version" ] && [ -n "$name" ] && [ ${#binaries[@]} -ge 3 ] ||
  { echo "FAIL: $nsh or $files says too little (version '$version', ${#binaries[@]} programs)"; exit 1; }

# ---- the zip, read on the host
check "zip holds exactly the release's files in $name/: ${shipped[*]}" \
  python3 - "$zip" "$name" "${shipped[@]}" <<'EOF'
import sys, zipfile
names = sorted(n for n in zipfile.ZipFile(sys.argv[1]).namelist() if not n.endswith("/"))
want = sorted(sys.argv[2] + "/" + f for f in sys.argv[3:])
if names != want:
    print("zip holds", names, "expected", want)
    sys.exit(1)
EOF
for leftover in "${leftovers[@]}"; do
  check "zip holds no $leftover of an earlier release" \
    bash -c '! unzip -l "$1" | grep -qiF "/$2"' _ "$zip" "$leftover"
done
check "LICENSE.txt: code page 932, CR LF, the MIT License whole, a Japanese explanation first, every program named in both" \
  python3 - "$zip" "$name" "${binaries[@]}" <<'EOF'
import sys, zipfile
data = zipfile.ZipFile(sys.argv[1]).read(sys.argv[2] + "/LICENSE.txt")
text = data.decode("cp932")
lines = text.split("\r\n")
ok = lines[-1] == "" and not any("\n" in l or "\r" in l for l in lines)
if not ok:
    print("a line is not ended by CR LF")
japanese = [i for i, l in enumerate(lines) if "MIT ライセンスで提供します" in l]
english = [i for i, l in enumerate(lines) if "licensed under the MIT License" in l]
if not japanese or not english or japanese[0] > english[0]:
    print("the Japanese explanation does not come first:", lines); ok = False
# The licence's own words, as the MIT License has them.
flat = " ".join(l.strip() for l in lines)
for words in ("MIT License", "Permission is hereby granted, free of charge, to any person obtaining a copy",
              "to use, copy, modify, merge, publish, distribute, sublicense, and/or sell",
              "The above copyright notice and this permission notice shall be included in all copies",
              'THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND',
              "Copyright (c) 2026 Quenfold"):
    if words not in flat:
        print("the licence lacks:", words); ok = False
if "All rights reserved" in text:
    print("the licence still reserves all rights"); ok = False
for program in sys.argv[3:]:
    for paragraph in (japanese, english):
        if paragraph and program not in lines[paragraph[0]]:
            print(program, "not named in:", lines[paragraph[0]]); ok = False
sys.exit(0 if ok else 1)
EOF
check "the guide's pages show their pictures from the zip's own files" \
  python3 "$here/guide-links.py" "$zip" "$guide_ja" "$guide_en"
check "the guides name every program, and this release's version alone" \
  python3 - "$source_dir/docs" "$version" "${binaries[@]}" <<'EOF'
import re, sys
ok = True
for lang in ("ja", "en"):
    text = open(f"{sys.argv[1]}/guide-{lang}.md", encoding="utf-8").read()
    for program in sys.argv[3:]:
        if program not in text:
            print(f"guide-{lang}.md does not name {program}"); ok = False
    versions = set(re.findall(r"Tovrel[- ](\d+\.\d+(?:\.\d+)*)", text))
    if versions != {sys.argv[2]}:
        print(f"guide-{lang}.md names the versions {sorted(versions)}, not {sys.argv[2]}"); ok = False
sys.exit(0 if ok else 1)
EOF

check "the guides' message tables hold every text of the test mail's box and the installer's box" \
  python3 - "$source_dir" "$product" <<'EOF'
import re, sys
root, product = sys.argv[1], sys.argv[2]
japanese = re.compile(r"[\u3040-\u30ff\u4e00-\u9fff]")
# The box's words, as the mail code writes them; the installer's own, as the script does.
words = [w for w in re.findall(r'"([^"\\]*)"', open(f"{root}/mail/TrialSend.cpp", encoding="utf-8").read())
         if japanese.search(w)]
script = open(f"{root}/installer/Tovrel.nsi", encoding="utf-8").read()
said = re.search(r'LangString StillRunning \$\{LANG_JAPANESE\} "([^"]+)"', script)
words.append(said.group(1).replace("${PRODUCT}", product))
ok = bool(said) and len(words) > 5
for lang in ("ja", "en"):
    guide = open(f"{root}/docs/guide-{lang}.md", encoding="utf-8").read()
    for word in words:
        if word not in guide:
            print(f"guide-{lang}.md lacks the message text {word!r}"); ok = False
sys.exit(0 if ok else 1)
EOF

# ---- a fresh prefix with its virtual desktop, on a display of its own
source "$source_dir/tests/wine/own-display.sh"
own_display 140 180 || { echo "FAIL: no free X display in :140..:180"; exit 1; }
bash "$source_dir/tests/wine/prefix-from-template.sh" Default || { echo "FAIL: a fresh prefix"; exit 1; }

t() { timeout 60 wine "$tool" "$@" 2>/dev/null | tr -d '\r'; return "${PIPESTATUS[0]}"; }
host_path() { winepath -u "$1" 2>/dev/null; }

folder_w="C:\\Program Files (x86)\\$product"
program_files=$(host_path "$folder_w")
start_menu=$(host_path 'C:\ProgramData\Microsoft\Windows\Start Menu\Programs')
data=$(host_path "C:\\ProgramData\\$(nsh_value DATA_FOLDER)")
installed_exe="$folder_w\\$program"

# ---- versions, from the zip's files and the installer itself
unpacked=$(mktemp -d /tmp/tovrel-release-test.XXXXXX)
(cd "$unpacked" && unzip -q "$zip") || fail "unzip"
for b in "${binaries[@]}"; do
  got=$(t version "$(winepath -w "$unpacked/$name/$b")")
  v=$version4
  [ "$b" = Pellquin.dll ] && v=$pellquin_version4
  want="fixed=$v product=$v FileVersion=$v ProductVersion=$v"
  check "$b version resource: $got" [ "$got" = "$want" ]
done
got=$(t version "$(winepath -w "$setup")")
check "setup.exe version resource: $got" [ "$got" = "fixed=$version4 product=$version4 FileVersion=$version4 ProductVersion=$version4" ]

# An earlier release's folder: its helpers and its one Start menu entry.
seed_earlier_release() {
  mkdir -p "$program_files" "$start_menu"
  for leftover in "${leftovers[@]}"; do printf 'earlier release\r\n' > "$program_files/$leftover"; done
  printf 'earlier release\r\n' > "$start_menu/$product.lnk"
}
check_no_leftovers() {  # when
  for leftover in "${leftovers[@]}"; do
    check "$1: the earlier release's $leftover removed" [ ! -e "$program_files/$leftover" ]
  done
}

# ---- setup.exe by hand, as a Japanese administrator sees it
seed_earlier_release
wine "$setup" >/dev/null 2>&1 &
pages=""
page() {  # WINDOW REGEX: waits up to 30 s for the window to show a page that matches REGEX
  local until=$((SECONDS + 30))
  while :; do
    dump=$(t window-dump "$1")
    has "$dump" "$2" || [ $SECONDS -ge $until ] && break
    sleep 1
  done
  pages+="$dump"$'\n'
  has "$dump" "$2"
}
quiet() { "$@" >/dev/null; }
check "language box" page "$language_window" '^ComboBox\t'
check "language box: Japanese first" has "$dump" '^Static\t\d+\t-\t使用する言語を選んでください。\\nPlease select a language\.$'
check "language box: 日本語 chosen" has "$dump" '^ComboBox\t\d+\t-\t日本語$'
t window-press "$language_window" 1 >/dev/null
expected_pages=("セットアップへようこそ" "使用許諾契約" "構成要素の選択" "インストール先の選択")
for i in "${!expected_pages[@]}"; do
  check "page $((i + 1)): ${expected_pages[$i]}" \
    page "$setup_window" "^Static\t\d+\t-\t(\Q$product $version\E )?\Q${expected_pages[$i]}\E\$"
  case ${expected_pages[$i]} in
    使用許諾契約)
      check "licence: the Japanese explanation first, then the MIT License" \
        has "$dump" '^(?i:richedit)\w*\t\d+\t-\t.*MIT ライセンスで提供します。.*Permission is hereby granted'
      check "licence: above the text, what it allows, in Japanese" \
        has "$dump" '^Static\t\d+\t-\tMIT ライセンスです。会社でも無料で使用、複製、改変、再配布できます。' ;;
    構成要素の選択)
      check "components: the list has no horizontal scroll bar" has "$dump" '^SysTreeView32\t\d+\tno-hscroll\t'
      check "components: サインイン時に $product を起動する shows whole" \
        has "$dump" "^tree-item\t\d+\tfits\tサインイン時に $product を起動する\$"
      check "components: おすすめの設定 shows whole" has "$dump" "^tree-item\t\d+\tfits\tおすすめの設定\$"
      check "components: no name cut" bash -c '! grep -qP "^tree-item\t\d+\tcut\t" <<< "$1"' _ "$dump" ;;
  esac
  t window-press "$setup_window" 1 >/dev/null
done
# The files page goes on by itself to the finish page once the files are in.
check "page 5: セットアップの完了" \
  page "$setup_window" "^Static\t\d+\t-\t\Q$product $version\E セットアップの完了\$"
check "finish page: $product を起動する, ticked" has "$dump" "^Button\t\d+\tchecked\t$product を起動する\$"
t window-press "$setup_window" 1 >/dev/null
check "setup window closed" t window-gone "$setup_window" 30000
running=$(t wait-main 60000)
check "the finish page started the installed $program ($running)" [ "$running" = "$installed_exe" ]
tovrel_pid=""  # the installer's child: ended through its window below, or with the prefix
for f in "${shipped[@]}" uninstall.exe; do
  check "installed $f" [ -f "$program_files/$f" ]
done
check_no_leftovers "install"
check "installed $program is the zip's" cmp -s "$program_files/$program" "$unpacked/$name/$program"
check "the installed guide shows its pictures" \
  python3 "$here/guide-links.py" "$program_files" "$guide_ja" "$guide_en"
check "the earlier release's Start menu entry removed" [ ! -e "$start_menu/$product.lnk" ]
for entry in "$product=$folder_w\\$program=" "$product 取扱説明書=$folder_w\\$guide_ja=" \
             "$product のアンインストール=$folder_w\\uninstall.exe="; do
  IFS='=' read -r link target arguments <<< "$entry"
  lnk="$start_menu/$product/$link.lnk"
  got=$(t shortcut "$(winepath -w "$lnk")")
  check "Start menu: $link -> $target $arguments" \
    [ "$got" = "target=$target"$'\n'"arguments=$arguments" ]
done

# ---- おすすめの設定, ticked on this fresh install: the machine's mark, and the first start of
# a user with no profile (this prefix's) began with the recommended settings
check "fresh install: the machine's mark for the recommended settings" \
  [ "$(t reg HKLM "$profile_key" RecommendedSettings)" = 1 ]
for pair in Unattended=1 RecoveryNotice=1 ReadableMail=1 NotifyOnChange=1 RemindMinutes=60 RemindTimes=3; do
  check "the first start took up the recommended $pair" \
    [ "$(t reg HKCU "$profile_key\\Options" "${pair%%=*}")" = "${pair#*=}" ]
done

# ---- the installed Tovrel runs, with its tray icon
check "its tray icon is in the notification area (tip $tip)" t tray-tip "$tip" 30000
check "log switch starts unticked" [ "$(t checked write-log)" = 0 ]
t click write-log >/dev/null
check "log switch ticked by a click" [ "$(t checked write-log)" = 1 ]

# ---- silent install over it, with the start at sign-in; an update, which leaves the
# recommended settings alone: the mark taken away here is not written again, and the user's
# own choice stays
seed_earlier_release
t reg-delete HKLM "$profile_key" RecommendedSettings
timeout 30 wine reg add "HKCU\\$profile_key\\Options" /v RemindTimes /t REG_DWORD /d 5 /f >/dev/null 2>&1
timeout 120 wine "$setup" /S /STARTUP >/dev/null 2>&1
check "installer /S ends with 0" [ $? -eq 0 ]
timeout 60 wineserver -w
check "installer ended the running $product" t wait-gone 1000
check "$product stored the log switch on its way out (IsWriteLog 1)" \
  [ "$(t reg HKCU "$profile_key\\LogStrings" IsWriteLog)" = 1 ]
check_no_leftovers "upgrade"
check "update: no mark for the recommended settings" \
  [ "$(t reg HKLM "$profile_key" RecommendedSettings; echo $?)" = 1 ]
check "update: the user's own settings stay (RemindTimes 5)" \
  [ "$(t reg HKCU "$profile_key\\Options" RemindTimes)" = 5 ]
check "sign-in entry starts $product in the notification area" \
  [ "$(t reg HKCU "$run_key" "$product")" = "\"$installed_exe\" /tray" ]
for pair in "DisplayName=$product $version" "DisplayVersion=$version" "Publisher=$(nsh_value PUBLISHER)" \
            "DisplayIcon=$installed_exe,0" "UninstallString=\"$folder_w\\uninstall.exe\"" \
            "QuietUninstallString=\"$folder_w\\uninstall.exe\" /S" "InstallerLanguage=1041"; do
  key=${pair%%=*} want=${pair#*=}
  check "uninstall entry $key = $want" [ "$(t reg HKLM "$uninstall_key" "$key")" = "$want" ]
done
size=$(t reg HKLM "$uninstall_key" EstimatedSize)
check "uninstall entry EstimatedSize ($size KiB) near the files' size" \
  [ "${size:-0}" -ge $(( $(du -sk "$program_files" | cut -f1) / 2 )) ]
check "type library registered with the installed library" \
  [ "$(t reg HKCR "TypeLib\\$libid\\1.0\\409\\win32" "")" = "$folder_w\\Pellquin.dll" ]

# The guide's C examples call SendMail in the installed library (no account: nothing is sent).
IFS=, read -r -a example_list <<< "$examples"
for e in "${example_list[@]}"; do
  timeout 60 wine "$e" >/dev/null 2>&1
  check "$(basename "$e") loads the installed Pellquin.dll and calls SendMail" [ $? -eq 0 ]
done

# ---- uninstall.exe /S while a box of Tovrel's window is open: that box holds Tovrel, and
# the uninstaller says so at once rather than wait in silence
mkdir -p "$data/Log"
printf 'HTTP　|　80ポート　|　127.0.0.1\r\n' | iconv -f UTF-8 -t CP932 > "$data/URL.TXT"
printf 'kept log line\r\n' > "$data/Log/20261222LogFile.txt"
timeout 30 wine reg add "HKCU\\$profile_key\\TimeString" /v HourString /d 2 /f >/dev/null 2>&1
list_before=$(md5sum < "$data/URL.TXT")
wine "$installed_exe" >/dev/null 2>&1 &
tovrel_pid=$!
running=$(t wait-main 60000)
check "installed $program shows its window ($running)" [ "$running" = "$installed_exe" ]
t post-click add >/dev/null  # no URL typed: a box
check "$product shows its box" quiet t wait-box 20000
started=$SECONDS
timeout 120 wine "$program_files/uninstall.exe" /S >/dev/null 2>&1
check "uninstaller gave up within 60 s" t process-gone Un.exe 60000
pass "it took $((SECONDS - started)) s"
check "$product still runs, its box open" quiet t box-text
check "the program folder stays" [ -f "$program_files/$program" ]
check "the uninstall entry stays" [ "$(t reg HKLM "$uninstall_key" DisplayName)" = "$product $version" ]
# The uninstaller's request stands: with the box closed, Tovrel ends.
t close-box >/dev/null
for _ in $(seq 1 100); do kill -0 "$tovrel_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$tovrel_pid" 2>/dev/null; then fail "$product ends once its box is closed"; else pass "$product ends once its box is closed"; fi
wine "$installed_exe" >/dev/null 2>&1 &
tovrel_pid=$!
check "installed $program started again" quiet t wait-main 60000

# ---- uninstall.exe /S while Kestping.exe cannot end (its file held as a running program's
# is): it waits its 20 s, names Kestping.exe, and removes nothing
timeout 60 wine "$tool" hold-file "$folder_w\\Kestping.exe" 35000 > "$build/firstweek-hold.txt" 2>/dev/null &
holder_pid=$!
for _ in $(seq 1 100); do grep -q held "$build/firstweek-hold.txt" 2>/dev/null && break; sleep 0.1; done
started=$SECONDS
timeout 120 wine "$program_files/uninstall.exe" /S >/dev/null 2>&1
check "uninstaller gave up, Kestping.exe held" t process-gone Un.exe 60000
waited=$((SECONDS - started))
check "it waited about 20 s for Kestping.exe ($waited s)" [ "$waited" -ge 18 ] && [ "$waited" -le 45 ]
check "Kestping.exe held: the program folder stays" [ -f "$program_files/Kestping.exe" ] && [ -f "$program_files/$program" ]
check "Kestping.exe held: the uninstall entry stays" [ "$(t reg HKLM "$uninstall_key" DisplayName)" = "$product $version" ]
wait "$holder_pid"  # the hold ends by itself, within the timeout above
rm -f "$build/firstweek-hold.txt"
wine "$installed_exe" >/dev/null 2>&1 &
tovrel_pid=$!
check "installed $program started again" quiet t wait-main 60000

# ---- silent uninstall while it runs, and while Kestping.exe shows a box of its manual check:
# the box gets its OK, Kestping.exe ends, and everything goes
wine "$program_files/Kestping.exe" 1 PING 127.0.0.1 0 >/dev/null 2>&1 &
kestping_pid=$!
check "Kestping.exe shows its box" quiet t wait-box 30000
timeout 120 wine "$program_files/uninstall.exe" /S >/dev/null 2>&1
check "uninstaller /S ends with 0" [ $? -eq 0 ]
# It goes on from a copy of itself once its first process has ended.
timeout 120 wineserver -w
check "uninstaller ended every program of the prefix" [ $? -eq 0 ]
if kill -0 "$tovrel_pid" 2>/dev/null; then fail "$product still running"; else pass "$product ended"; fi
tovrel_pid=""
check "Kestping.exe ended with its box closed" t process-gone Kestping.exe 1000
kill "$kestping_pid" 2>/dev/null
check "program folder removed" [ ! -e "$program_files" ]
check "Start menu entries removed" [ ! -e "$start_menu/$product" ]
check "Run entry removed" [ "$(t reg HKCU "$run_key" "$product"; echo $?)" = 1 ]
check "uninstall entry removed" [ "$(t reg HKLM "$uninstall_key"; echo $?)" = 1 ]
check "type library registration removed" [ "$(t reg HKCR "TypeLib\\$libid"; echo $?)" = 1 ]
check "list file kept as it was" [ "$(md5sum < "$data/URL.TXT")" = "$list_before" ]
check "log file kept" grep -q 'kept log line' "$data/Log/20261222LogFile.txt"
check "settings kept" [ "$(t reg HKCU "$profile_key\\TimeString" HourString)" = 2 ]
check "the machine's mark removed" [ "$(t reg HKLM "$profile_key" RecommendedSettings; echo $?)" = 1 ]

# ---- the uninstaller by hand, in the installer's language (Japanese), with the user's data
# ticked for removal
# This time a fresh install without おすすめの設定: no mark, and a user's first start begins
# with the defaults.
timeout 120 wine "$setup" /S /NORECOMMENDED >/dev/null 2>&1
timeout 60 wineserver -w
check "installed again" [ -f "$program_files/$program" ]
check "without おすすめの設定: no mark" [ "$(t reg HKLM "$profile_key" RecommendedSettings; echo $?)" = 1 ]
t reg-delete HKCU "$profile_key"
wine "$installed_exe" >/dev/null 2>&1 &
tovrel_pid=$!
check "installed $program started with no profile" quiet t wait-main 60000
check "without おすすめの設定: the first start takes the defaults (no Unattended)" \
  [ "$(t reg HKCU "$profile_key\\Options" Unattended; echo $?)" = 1 ]
t exit >/dev/null
for _ in $(seq 1 100); do kill -0 "$tovrel_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$tovrel_pid" 2>/dev/null && fail "$product ends by its 終了 button"
tovrel_pid=""
timeout 60 wine "$program_files/uninstall.exe" >/dev/null 2>&1
pages=""
check "confirmation page: $product $version のアンインストール" \
  page "$uninstall_window" "^Static\t\d+\t-\t\Q$product $version\E のアンインストール\$"
check "confirmation page: what it does, in plain Japanese" \
  has "$dump" "^Static\t\d+\t-\t次のフォルダから \Q$product $version\E をアンインストールします。"
check "confirmation page: its button is 次へ (the data page follows)" has "$dump" '^Button\t1\tenabled\t次へ\(&N\) >$'
t window-press "$uninstall_window" 1 >/dev/null
check "data page: ユーザーデータ" page "$uninstall_window" '^Static\t\d+\t-\tユーザーデータ$'
box="監視リスト、ログ、設定も削除する"
check "data page: $box, unticked" has "$dump" "^Button\t\d+\tunchecked\t$box\$"
check "data page: its button is アンインストール(&U) in full-width letters" \
  has "$dump" '^Button\t1\tenabled\tアンインストール\(&U\)$'
check "data page: $box ticked" t window-tick "$uninstall_window" "$box"
t window-press "$uninstall_window" 1 >/dev/null
for _ in $(seq 1 300); do [ -e "$data" ] || break; sleep 0.2; done
check "data folder removed" [ ! -e "$data" ]
check "last page: アンインストールの完了" page "$uninstall_window" '^Static\t\d+\t-\tアンインストールの完了$'
check "the uninstaller's pages show no half-width katakana" \
  bash -c '! grep -P "[\x{FF61}-\x{FF9F}]" <<< "$1"' _ "$pages"
check "the uninstaller's pages avoid the stock ungrammatical sentence" \
  bash -c '! grep -F "アンインストールされます" <<< "$1"' _ "$pages"
t window-press "$uninstall_window" 1 >/dev/null  # 閉じる
check "uninstaller window closed" t window-gone "$uninstall_window" 30000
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
portable_exe="C:\\users\\Public\\Portable Tovrel\\$name\\$program"
wine "$portable_exe" >/dev/null 2>&1 &
tovrel_pid=$!
running=$(t wait-main 60000)
check "portable $program shows its window ($running)" [ "$running" = "$portable_exe" ]
check "portable $program has its tray icon" t tray-tip "$tip" 30000
check "portable $program ends by its 終了 button" t exit
for _ in $(seq 1 100); do kill -0 "$tovrel_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$tovrel_pid" 2>/dev/null; then fail "portable $product still running"; else tovrel_pid=""; fi

# ---- the zip alone, unpacked into a fresh prefix where nothing was ever installed: a first
# pass of the worker against a local server, and a trial send against a local SMTP server
timeout 60 wineserver -k 2>/dev/null
export WINEPREFIX="$build/wineprefix-release-portable"
bash "$source_dir/tests/wine/prefix-from-template.sh" Portable || fail "a fresh prefix for the zip"
fresh_folder=$(host_path 'C:\users\Public')/Fresh
mkdir -p "$fresh_folder"
(cd "$fresh_folder" && unzip -q -o "$zip") || fail "unzip into the fresh prefix"
fresh_exe="C:\\users\\Public\\Fresh\\$name\\$program"
peers_ready="$build/firstweek-portable-peers.txt"
rm -f "$peers_ready"
# An HTTP server and an SMTP server on loopback, at ports the system picks; one process,
# ended by its id below.
python3 - "$peers_ready" >/dev/null 2>&1 <<'EOF' &
import http.server, socketserver, sys, threading

class Smtp(socketserver.StreamRequestHandler):
    def handle(self):
        say = lambda text: self.wfile.write((text + "\r\n").encode())
        say("220 localhost ESMTP")
        data = False
        login = 0  # the answers still owed to AUTH LOGIN: the user name, then the password
        for raw in self.rfile:
            line = raw.decode("ascii", "replace").strip()
            if data:
                if line == ".":
                    say("250 2.0.0 OK")
                    data = False
            elif login:
                login -= 1
                say("334 UGFzc3dvcmQ6" if login else "235 2.7.0 Accepted")
            elif line.upper().startswith("EHLO"):
                say("250-localhost")
                say("250 AUTH LOGIN")
            elif line.upper() == "AUTH LOGIN":
                say("334 VXNlcm5hbWU6")
                login = 2
            elif line.upper() == "DATA":
                say("354 Go ahead")
                data = True
            elif line.upper() == "QUIT":
                say("221 2.0.0 Bye")
                return
            else:
                say("250 2.1.0 OK")

class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

web = socketserver.ThreadingTCPServer(("127.0.0.1", 0), Quiet)
mail = socketserver.ThreadingTCPServer(("127.0.0.1", 0), Smtp)
threading.Thread(target=web.serve_forever, daemon=True).start()
threading.Thread(target=mail.serve_forever, daemon=True).start()
with open(sys.argv[1] + ".tmp", "w") as f:
    f.write("%d %d\n" % (web.server_address[1], mail.server_address[1]))
import os
os.rename(sys.argv[1] + ".tmp", sys.argv[1])
threading.Event().wait(300)
EOF
peers_pid=$!
for _ in $(seq 1 100); do [ -f "$peers_ready" ] && break; sleep 0.1; done
read -r web_port mail_port < "$peers_ready" || fail "the local servers for the zip"
fresh_data=$(host_path 'C:\ProgramData')/$(nsh_value DATA_FOLDER)
mkdir -p "$fresh_data"
printf 'HTTP　|　%sポート　|　127.0.0.1\r\n' "$web_port" | iconv -f UTF-8 -t CP932 > "$fresh_data/URL.TXT"
for value in "TimeString HourString REG_SZ 0" "TimeString MinutesString REG_SZ 0" \
             "LogStrings IsWriteLog REG_DWORD 1"; do
  read -r section key type data_value <<< "$value"
  timeout 30 wine reg add "HKCU\\$profile_key\\$section" /v "$key" /t "$type" /d "$data_value" /f >/dev/null 2>&1
done
wine "$fresh_exe" >/dev/null 2>&1 &
tovrel_pid=$!
running=$(t wait-main 60000)
check "the zip's $program runs in a fresh prefix ($running)" [ "$running" = "$fresh_exe" ]
passed=""
for _ in $(seq 1 300); do
  passed=$(cat "$fresh_data"/Log/*LogFile.txt 2>/dev/null | iconv -f CP932 -t UTF-8 2>/dev/null |
           grep -c "\[成功\] HTTP　|　${web_port}ポート　|　127.0.0.1")
  [ "${passed:-0}" -ge 1 ] && break
  sleep 0.2
done
check "the zip's $program: a first pass logs [成功] for the local server" [ "${passed:-0}" -ge 1 ]
t post-click mail-settings >/dev/null
t mail-account 1 'ops@example.test' 'tovrel@example.test' localhost 'tovrel' 'password' "$mail_port" >/dev/null
t mail-test >/dev/null
check "the zip's $program: the trial send's box" quiet t wait-box 60000
said=$(t box-text)
check "the zip's $program: the server took the trial mail ($said)" has "$said" 'サーバーがメールを受け付けました。'
t close-box >/dev/null
t mail-close >/dev/null
t exit >/dev/null
for _ in $(seq 1 100); do kill -0 "$tovrel_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$tovrel_pid" 2>/dev/null; then fail "the zip's $product ends"; else tovrel_pid=""; fi
kill "$peers_pid" 2>/dev/null
rm -f "$peers_ready"

echo "release test: $failures failed checks"
[ "$failures" -eq 0 ]
