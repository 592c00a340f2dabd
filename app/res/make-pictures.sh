#!/usr/bin/env bash
# Draws the picture labels, the picture buttons and the application icon into this
# folder. The build uses the committed results; run this again only to change the artwork.
# Needs ImageMagick (convert), the IPA Gothic font and python3 (scripts/setup.sh installs them).
set -euo pipefail
cd "$(dirname "$0")"

font=$(fc-match -f '%{file}' 'IPAGothic:lang=ja' 2>/dev/null || true)
case "$font" in
  *ipag.ttf|*ipag.otf|*japanese-gothic*) ;;
  *) font=/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf ;;
esac
[ -f "$font" ] || { echo "make-pictures: IPA Gothic not found" >&2; exit 1; }

# The dialogs' background, so that the labels blend in.
dialog='#FBE1B7'
ink='#3B2A14'

# label ID WIDTH HEIGHT POINTS GRAVITY TEXT [DOWN]
# DOWN moves the text down by that many pixels, to line it up with the field beside it.
# 24-bit uncompressed BMP, which windres takes and LoadImage/LoadBitmap read.
label() {
  local id=$1 w=$2 h=$3 pt=$4 gravity=$5 text=$6 down=${7:-0} offset
  if [ "$gravity" = West ]; then offset=+2+$down; else offset=+0+$down; fi
  convert -size "${w}x${h}" "xc:$dialog" -font "$font" -pointsize "$pt" -fill "$ink" \
    -gravity "$gravity" -annotate "$offset" "$text" \
    -alpha off -type TrueColor -compress None "BMP3:bitmap_$id.bmp"
}

# Main dialog: the rectangles are 49/16/33/81 x 19 dialog units (about 1.5 x 1.6 pixels each).
label 148  72 28 13 Center '監視時間'
label 149  24 28 13 Center '時'
label 145  24 28 13 Center '分'
label 144  48 28 13 Center '間隔'
label 133  72 28 13 West   'URL' 3
label 162  72 28 13 West   '種類'
label 131 120 28 13 West   'チェックリスト'
# Port stands in both dialogs: short enough for the main one, as tall as the mail labels.
label 132  72 26 12 West   'ポート' 2

# Mail dialog: left of the edits, which start 86 dialog units (about 129 pixels) to the right;
# the longest text needs 123 pixels.
label 153 126 24 12 West '送信先メールアドレス'
label 151 126 24 12 West '送信元メールアドレス'
label 152 126 24 12 West 'サーバー名'
label 158 126 24 12 West 'アカウント名'
label 160 126 24 12 West 'パスワード'

# Picture buttons: raised when up (white letters), sunk with the letters moved when pressed
# (yellow letters), flat and greyed while disabled.
# button ID COLOUR LIGHT DARK OFFSET [TEXT WIDTH FACE]
button() {
  local id=$1 colour=$2 light=$3 dark=$4 offset=$5 text=${6:-閉じる} w=${7:-60} face=${8:-#1E50B4}
  convert -size "${w}x22" xc:"$face" \
    -fill none -stroke "$light" -draw "polyline 0,21 0,0 $((w - 1)),0" \
    -stroke "$dark" -draw "polyline 1,21 $((w - 1)),21 $((w - 1)),1" \
    -stroke none -font "$font" -pointsize 13 -fill "$colour" \
    -gravity center -annotate "$offset" "$text" \
    -alpha off -type TrueColor -compress None "BMP3:bitmap_$id.bmp"
}
button 139 '#FFFFFF' '#8CB4F0' '#0A2864' +0+0
button 135 '#FFE600' '#0A2864' '#8CB4F0' +1+1
# The mail dialog's test button, in the close button's manner.
button 163 '#FFFFFF' '#8CB4F0' '#0A2864' +0+0 'テスト送信' 84
button 164 '#FFE600' '#0A2864' '#8CB4F0' +1+1 'テスト送信' 84
button 165 '#B4C3DC' '#7890BE' '#7890BE' +0+0 'テスト送信' 84 '#5A78AA'

# Icon 128: a server with a green light under a watching eye, 32 x 32 and 16 x 16.
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
convert -size 32x32 xc:none \
  -fill '#000080' -stroke '#000000' -draw 'roundrectangle 5,13 26,30 2,2' \
  -stroke none -fill '#C0C0C0' -draw 'rectangle 8,17 23,19' -draw 'rectangle 8,23 23,25' \
  -fill '#00FF00' -draw 'rectangle 20,17 22,19' -fill '#FFFF00' -draw 'rectangle 20,23 22,25' \
  -fill '#FFFFFF' -stroke '#000000' -draw 'ellipse 16,6 12,5 0,360' \
  -stroke none -fill '#0000FF' -draw 'circle 16,6 16,10' \
  -fill '#000000' -draw 'circle 16,6 16,7' \
  "$tmp/icon32.png"
convert -size 16x16 xc:none \
  -fill '#000080' -draw 'rectangle 2,7 13,15' \
  -fill '#C0C0C0' -draw 'rectangle 4,9 11,10' -draw 'rectangle 4,12 11,13' \
  -fill '#00FF00' -draw 'point 10,9' -draw 'point 11,9' \
  -fill '#FFFF00' -draw 'point 10,12' -draw 'point 11,12' \
  -fill '#000000' -draw 'rectangle 2,2 13,4' -draw 'rectangle 4,1 11,5' \
  -fill '#FFFFFF' -draw 'rectangle 3,3 12,3' -draw 'rectangle 5,2 10,4' \
  -fill '#0000FF' -draw 'rectangle 6,2 9,4' \
  -fill '#000000' -draw 'rectangle 7,3 8,3' \
  "$tmp/icon16.png"
python3 ../../scripts/pack-icon.py "$tmp/icon32.png" "$tmp/icon16.png" tovrel.ico
echo "make-pictures: done"
