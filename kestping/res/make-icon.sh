#!/usr/bin/env bash
# Draws Kestping's icon, kestping.ico (32x32 and 16x16, 16 colours): a host answering an echo,
# a green light with the rings of a ping around it. The build uses the committed file.
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
convert -size 32x32 xc:none \
  -fill '#000080' -stroke '#000000' -draw 'roundrectangle 1,1 30,30 4,4' \
  -fill none -stroke '#FFFFFF' -strokewidth 2 -draw 'circle 16,16 16,4' \
  -stroke '#00FFFF' -draw 'circle 16,16 16,9' \
  -stroke '#000000' -strokewidth 1 -fill '#00FF00' -draw 'circle 16,16 16,12' \
  "$tmp/icon32.png"
convert -size 16x16 xc:none \
  -fill '#000080' -draw 'rectangle 0,0 15,15' \
  -fill none -stroke '#FFFFFF' -draw 'circle 7.5,7.5 7.5,1.5' \
  -stroke '#00FFFF' -draw 'circle 7.5,7.5 7.5,4' \
  -stroke none -fill '#00FF00' -draw 'rectangle 6,6 9,9' \
  "$tmp/icon16.png"
python3 ../../scripts/pack-icon.py "$tmp/icon32.png" "$tmp/icon16.png" kestping.ico
echo "make-icon: done"
