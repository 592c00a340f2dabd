#!/usr/bin/env bash
# Packs the release from built files: the portable zip and the NSIS installer.
# package.sh FILES NSH OUT_DIR NAME
#   FILES    the release's file list that the build wrote (<build>/release/files.txt): one line
#            per file, "<path in the release>\t<form>\t<source>", form "copy", "text" (shipped
#            in code page 932 with CR LF) or "leftover" (an earlier release's, not shipped)
#   NSH      the installer's include that the build wrote from the same list
#   OUT_DIR  receives NAME-win32.zip and NAME-setup.exe
#   NAME     "Tovrel-1.13": the zip's one top folder, and the packages' names
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -eq 4 ] || { echo "usage: package.sh FILES NSH OUT_DIR NAME" >&2; exit 2; }
files=$1 nsh=$2 name=$4
mkdir -p "$3"
out=$(cd "$3" && pwd)

work=$(mktemp -d /tmp/tovrel-package.XXXXXX)
trap 'rm -rf "$work"' EXIT
stage="$work/$name"
mkdir -p "$stage"

crlf() { sed 's/\r$//; s/$/\r/'; }
shipped=()
licence=""
while IFS=$'\t' read -r path form source; do
  [ -n "$path" ] || continue
  case $form in
    leftover) continue ;;
    copy)
      mkdir -p "$(dirname "$stage/$path")"
      cp "$source" "$stage/$path" ;;
    text)
      # Code page 932, which every Windows editor opens; iconv refuses a character outside it,
      # so a text that cannot be shown right never ships.
      mkdir -p "$(dirname "$stage/$path")"
      iconv -f UTF-8 -t CP932 "$source" | crlf > "$stage/$path" ;;
    *) echo "package.sh: $files: unknown form '$form' of $path" >&2; exit 1 ;;
  esac
  [ "$path" = LICENSE.txt ] && licence=$source
  shipped+=("$name/$path")
done < "$files"
[ -n "$licence" ] || { echo "package.sh: $files names no LICENSE.txt" >&2; exit 1; }
# The licence page reads UTF-8 right whatever the code page once it has a byte order mark.
{ printf '\xef\xbb\xbf'; crlf < "$licence"; } > "$work/licence-page.txt"

zip="$out/$name-win32.zip"
rm -f "$zip"
(cd "$work" && zip -q -X -9 -D "$zip" "${shipped[@]}")

setup="$out/$name-setup.exe"
rm -f "$setup"
makensis -V2 -INPUTCHARSET UTF8 \
  -DTOVREL_NSH="$nsh" -DSTAGE="$stage" -DOUTFILE="$setup" \
  -DICON="$root/app/res/tovrel.ico" -DLICENSE_PAGE="$work/licence-page.txt" \
  "$root/installer/Tovrel.nsi" >/dev/null
echo "package: $zip"
echo "package: $setup"
