#!/usr/bin/env bash
# Packs the release from built programs: the portable zip and the NSIS installer.
# package.sh BIN_DIR OUT_DIR VERSION VERSION4 [KESTPING_EXE]
#   BIN_DIR   holds Tovrel.exe and Pellquin.dll
#   OUT_DIR   receives Tovrel-VERSION-win32.zip and Tovrel-VERSION-setup.exe
#   VERSION   "1.13" (file names, the installer's pages); VERSION4 "1.13.0.0"
#   KESTPING_EXE  the PING companion, packed beside Tovrel.exe where it is built
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -ge 4 ] || { echo "usage: package.sh BIN_DIR OUT_DIR VERSION VERSION4 [KESTPING_EXE]" >&2; exit 2; }
bin=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
version=$3 version4=$4 kestping=${5:-}

work=$(mktemp -d /tmp/tovrel-package.XXXXXX)
trap 'rm -rf "$work"' EXIT
stage="$work/stage"
nsis="$work/nsis"
mkdir -p "$stage" "$nsis"

cp "$bin/Tovrel.exe" "$bin/Pellquin.dll" "$stage/"
if [ -n "$kestping" ]; then cp "$kestping" "$stage/Kestping.exe"; fi

crlf() { sed 's/\r$//; s/$/\r/'; }
# The Japanese text in code page 932, which every Windows editor opens; iconv refuses a
# character outside it, so a guide that cannot be shown right never ships.
iconv -f UTF-8 -t CP932 "$root/docs/guide-ja.md" | crlf > "$stage/guide-ja.txt"
iconv -f UTF-8 -t CP932 "$root/LICENSE.txt" | crlf > "$stage/LICENSE.txt"
# The English guide quotes the program's Japanese texts: UTF-8 with a byte order mark, which
# Notepad reads right on any language of Windows.
{ printf '\xef\xbb\xbf'; crlf < "$root/docs/guide-en.md"; } > "$stage/guide-en.txt"
{ printf '\xef\xbb\xbf'; crlf < "$root/LICENSE.txt"; } > "$nsis/LICENSE.txt"

files=(Tovrel.exe)
[ -f "$stage/Kestping.exe" ] && files+=(Kestping.exe)
files+=(Pellquin.dll guide-ja.txt guide-en.txt LICENSE.txt)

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
