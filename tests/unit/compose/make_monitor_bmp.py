"""Writes a small 8-bit BMP with a colour table: the monitor picture of the tests."""
import struct
import sys

width, height = 40, 30
stride = (width + 3) // 4 * 4
palette = b"".join(struct.pack("<BBBB", i, 255 - i, (i * 7) % 256, 0) for i in range(256))
rows = b"".join(bytes((x * 5 + y * 3) % 256 for x in range(width)) + b"\0" * (stride - width)
                for y in range(height))
info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 8, 0, len(rows), 2835, 2835, 0, 0)
offset = 14 + len(info) + len(palette)
header = struct.pack("<2sIHHI", b"BM", offset + len(rows), 0, 0, offset)
with open(sys.argv[1], "wb") as f:
    f.write(header + info + palette + rows)
