#!/usr/bin/env bash
# Packs the release from built programs: the portable zip and the NSIS installer.
# package.sh BIN_DIR OUT_DIR VERSION VERSION4
#   BIN_DIR   holds Tovrel.exe, its helpers TovrelProbe.exe and Kestping.exe, and Pellquin.dll
#   OUT_DIR   receives Tovrel-VERSION-win32.zip and Tovrel-VERSION-setup.exe
#   VERSION   "1.13" (file names, the installer's pages); VERSION4 "1.13.0.0"
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -eq 4 ] || { echo "usage: package.sh BIN_DIR OUT_DIR VERSION VERSION4" >&2; exit 2; }
bin=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
version=$3 version4=$4

work=$(mktemp -d /tmp/tovrel-package.XXXXXX)
trap 'rm -rf "$work"' EXIT
stage="$work/stage"
nsis="$work/nsis"
mkdir -p "$stage" "$nsis"

programs=(Tovrel.exe TovrelProbe.exe Kestping.exe Pellquin.dll)
for program in "${programs[@]}"; do cp "$bin/$program" "$stage/"; done

crlf() { sed 's/\r$//; s/$/\r/'; }
# The Japanese text in code page 932, which every Windows editor opens; iconv refuses a
# character outside it, so a guide that cannot be shown right never ships.
iconv -f UTF-8 -t CP932 "$root/docs/guide-ja.md" | crlf > "$stage/guide-ja.txt"
iconv -f UTF-8 -t CP932 "$root/LICENSE.txt" | crlf > "$stage/LICENSE.txt"
# The English guide quotes the program's Japanese texts: UTF-8 with a byte order mark, which
# Notepad reads right on any language of Windows.
{ printf '\xef\xbb\xbf'; crlf < "$root/docs/guide-en.md"; } > "$stage/guide-en.txt"
{ printf '\xef\xbb\xbf'; crlf < "$root/LICENSE.txt"; } > "$nsis/LICENSE.txt"

files=("${programs[@]}" guide-ja.txt guide-en.txt LICENSE.txt)

zip="$out/Tovrel-$version-win32.zip"
rm -f "$zip"
(cd "$stage" && zip -q -X -9 "$zip" "${files[@]}")

setup="$out/Tovrel-$version-setup.exe"
rm -f "$setup"
makensis -V2 -INPUTCHARSET UTF8 \
  -DVERSION="$version" -DVERSION4="$version4" -DSTAGE="$stage" -DOUTFILE="$setup" \
  -DICON="$root/app/res/tovrel.ico" -DLICENSE_PAGE="$nsis/LICENSE.txt" \
  "$root/installer/Tovrel.nsi" >/dev/null
echo "package: $zip"
echo "package: $setup"
