#!/usr/bin/python3
"""Writes the monitor picture of the panel's preview: an 8-bit BMP with a colour table.

    make_monitor.py OUT.bmp

Entry 0 of the table is the surround, which the module repaints with the dialog's face
colour; the screen area is where the module draws the preview: a tenth of the way in,
0.8 of the width and 0.625 of the height of the picture. Around it a bezel with a lit
edge and a power light, below it a neck and a foot.
"""

import struct
import sys

SIZE = 160  # drawn at 140 x 140 in the panel: a little detail is averaged away

# Colour table, (red, green, blue); entry 0 is the surround.
SURROUND, SCREEN, BEZEL, BEZEL_LIGHT, BEZEL_SHADE, EDGE, STAND, STAND_SHADE, LIGHT = range(9)
COLOURS = [
    (192, 192, 192),  # surround: replaced by the face colour at run time
    (0, 0, 0),        # screen (the preview covers it)
    (112, 116, 124),  # bezel
    (176, 180, 188),  # bezel, lit top and left edges
    (64, 66, 72),     # bezel, shaded bottom and right edges
    (24, 24, 28),     # the dark rim around the screen
    (96, 100, 108),   # neck and foot
    (56, 58, 64),     # foot's shaded underside
    (64, 220, 96),    # power light
]

# The screen area, as the module computes it from the picture's size.
SX0 = SIZE // 10
SY0 = SIZE // 10
SX1 = SX0 + SIZE * 128 // 160
SY1 = SY0 + SIZE * 100 // 160


def draw():
    px = [[SURROUND] * SIZE for _ in range(SIZE)]

    def rect(x0, y0, x1, y1, c):
        for y in range(max(y0, 0), min(y1, SIZE)):
            row = px[y]
            for x in range(max(x0, 0), min(x1, SIZE)):
                row[x] = c

    def rounded(x0, y0, x1, y1, r, c):
        for y in range(y0, y1):
            for x in range(x0, x1):
                dx = max(x0 + r - x - 1, 0, x - (x1 - r))
                dy = max(y0 + r - y - 1, 0, y - (y1 - r))
                if dx * dx + dy * dy <= r * r:
                    px[y][x] = c

    # Bezel: the screen with a border of 9 pixels, lit from the top left.
    bx0, by0, bx1, by1 = SX0 - 9, SY0 - 9, SX1 + 9, SY1 + 14
    rounded(bx0, by0, bx1, by1, 6, BEZEL_SHADE)
    rounded(bx0, by0, bx1 - 2, by1 - 2, 6, BEZEL_LIGHT)
    rounded(bx0 + 2, by0 + 2, bx1 - 2, by1 - 2, 5, BEZEL)
    rect(SX0 - 2, SY0 - 2, SX1 + 2, SY1 + 2, EDGE)
    rect(SX0, SY0, SX1, SY1, SCREEN)
    # Power light in the chin of the bezel.
    rect(bx1 - 18, by1 - 9, bx1 - 13, by1 - 6, LIGHT)

    # Neck and foot.
    cx = SIZE // 2
    rect(cx - 10, by1, cx + 10, by1 + 10, STAND)
    rect(cx + 6, by1, cx + 10, by1 + 10, STAND_SHADE)
    rounded(cx - 34, by1 + 10, cx + 34, by1 + 18, 3, STAND)
    rect(cx - 32, by1 + 16, cx + 32, by1 + 18, STAND_SHADE)
    return px


def write(path, px):
    stride = (SIZE + 3) // 4 * 4
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for (r, g, b) in COLOURS)
    # Bottom-up rows, the usual orientation of a BMP.
    rows = b"".join(bytes(px[y]) + b"\0" * (stride - SIZE) for y in reversed(range(SIZE)))
    info = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE, 1, 8, 0, len(rows), 2835, 2835,
                       len(COLOURS), len(COLOURS))
    offset = 14 + len(info) + len(table)
    header = struct.pack("<2sIHHI", b"BM", offset + len(rows), 0, 0, offset)
    with open(path, "wb") as f:
        f.write(header + info + table + rows)


if __name__ == "__main__":
    write(sys.argv[1], draw())
