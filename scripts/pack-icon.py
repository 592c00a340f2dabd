#!/usr/bin/env python3
"""pack-icon.py ICON32.png ICON16.png OUT.ico"""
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
