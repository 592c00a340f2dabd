#!/usr/bin/env bash
# Draws the picture labels, the close button pictures and the application icon into this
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

# Close button: raised when up (white letters), sunk with the letters moved when pressed
# (yellow letters).
button() {
  local id=$1 colour=$2 light=$3 dark=$4 offset=$5
  convert -size 60x22 xc:'#1E50B4' \
    -fill none -stroke "$light" -draw 'polyline 0,21 0,0 59,0' \
    -stroke "$dark" -draw 'polyline 1,21 59,21 59,1' \
    -stroke none -font "$font" -pointsize 13 -fill "$colour" \
    -gravity center -annotate "$offset" '閉じる' \
    -alpha off -type TrueColor -compress None "BMP3:bitmap_$id.bmp"
}
button 139 '#FFFFFF' '#8CB4F0' '#0A2864' +0+0
button 135 '#FFE600' '#0A2864' '#8CB4F0' +1+1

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
python3 - "$tmp/icon32.png" "$tmp/icon16.png" tovrel.ico <<'EOF'
# Packs the two drawings as 4-bit (16 colour) icon images with the standard Windows palette
# and an AND mask for the transparent pixels.
import struct, subprocess, sys

PALETTE = [(0,0,0),(128,0,0),(0,128,0),(128,128,0),(0,0,128),(128,0,128),(0,128,128),
           (192,192,192),(128,128,128),(255,0,0),(0,255,0),(255,255,0),(0,0,255),
           (255,0,255),(0,255,255),(255,255,255)]

def pixels(path, size):
    raw = subprocess.run(['convert', path, '-depth', '8', 'RGBA:-'], check=True,
                         capture_output=True).stdout
    assert len(raw) == size * size * 4
    return [raw[i:i + 4] for i in range(0, len(raw), 4)]

def nearest(rgb):
    return min(range(16), key=lambda k: sum((a - b) ** 2 for a, b in zip(PALETTE[k], rgb)))

def image(path, size):
    px = pixels(path, size)
    xor_stride = ((size * 4 + 31) // 32) * 4
    and_stride = ((size + 31) // 32) * 4
    xor, mask = bytearray(), bytearray()
    for y in reversed(range(size)):  # bottom-up rows
        row = px[y * size:(y + 1) * size]
        line = bytearray(xor_stride)
        bits = bytearray(and_stride)
        for x, p in enumerate(row):
            opaque = p[3] >= 128
            index = nearest(p[:3]) if opaque else 0
            line[x // 2] |= index << (4 if x % 2 == 0 else 0)
            if not opaque:
                bits[x // 8] |= 0x80 >> (x % 8)
        xor += line
        mask += bits
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 4, 0, len(xor) + len(mask),
                         0, 0, 16, 0)
    palette = b''.join(bytes((b, g, r, 0)) for r, g, b in PALETTE)
    return header + palette + bytes(xor) + bytes(mask)

images = [(32, image(sys.argv[1], 32)), (16, image(sys.argv[2], 16))]
out = struct.pack('<HHH', 0, 1, len(images))
offset = 6 + 16 * len(images)
for size, data in images:
    out += struct.pack('<BBBBHHII', size, size, 16, 0, 1, 4, len(data), offset)
    offset += len(data)
for _, data in images:
    out += data
with open(sys.argv[3], 'wb') as f:
    f.write(out)
EOF
echo "make-pictures: done"
