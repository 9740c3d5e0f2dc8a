#!/usr/bin/python3
"""Photos of today's sizes for the large-image test, made by PIL: a 12000 x 9000 PNG and
JPEG (a 108-megapixel phone photo) and a 20000 x 5000 JPEG (a panorama), and beside each
PIL's own decoding of a grid of its pixels as "x y r g b" lines.

    make_large_fixtures.py OUTDIR
"""

import sys
from pathlib import Path

from PIL import Image, ImageDraw

GRID = 16


def picture(w, h):
    """Gradients across and down, a yellow disc and a dark bar: smooth enough to compress
    well, with shapes whose place a wrong row or column would move."""
    red = Image.linear_gradient("L").resize((w, h))
    green = Image.linear_gradient("L").rotate(90).resize((w, h))
    blue = Image.new("L", (w, h), 90)
    img = Image.merge("RGB", (red, green, blue))
    draw = ImageDraw.Draw(img)
    draw.ellipse((w // 4, h // 4, w // 4 + h // 3, h // 4 + h // 3), fill=(250, 220, 0))
    draw.rectangle((w * 2 // 3, h // 10, w * 2 // 3 + w // 20, h * 9 // 10), fill=(20, 30, 40))
    return img


def main():
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    for name, (w, h), options in (("photo.png", (12000, 9000), {"compress_level": 1}),
                                  ("photo.jpg", (12000, 9000), {"quality": 90}),
                                  ("pano.jpg", (20000, 5000), {"quality": 90})):
        target = out / name
        if not target.exists():
            partial = out / ("partial-" + name)
            picture(w, h).save(partial, **options)
            partial.replace(target)
        with Image.open(target) as im:
            decoded = im.convert("RGB")
            lines = []
            for j in range(GRID):
                for i in range(GRID):
                    x, y = (w - 1) * i // (GRID - 1), (h - 1) * j // (GRID - 1)
                    lines.append("%d %d %d %d %d\n" % ((x, y) + decoded.getpixel((x, y))))
        (out / (name + ".samples")).write_text("".join(lines))


if __name__ == "__main__":
    main()
