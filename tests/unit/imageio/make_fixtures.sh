#!/usr/bin/env bash
# Raster fixtures for the reader tests, made by ImageMagick from one small pattern, with
# ImageMagick's own decoding of each beside it as raw RGB (or grey) bytes.
#   make_fixtures.sh OUTDIR
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"
im=/usr/bin/convert

# 61 x 37: odd sizes, so 1-bit rows end inside a byte and no row is a multiple of 4 bytes.
/usr/bin/python3 - <<'PY'
from PIL import Image
w, h = 61, 37
img = Image.new("RGB", (w, h))
img.putdata([((x * 4) & 255, (y * 7) & 255, (x * y + 3 * x) & 255) for y in range(h) for x in range(w)])
img.save("base.ppm")
# Few colours for the palette and 1-bit files: stripes and a block.
pal = Image.new("RGB", (w, h))
colours = [(255, 0, 0), (0, 128, 0), (0, 0, 255), (250, 250, 20), (10, 10, 10), (200, 100, 50)]
pal.putdata([colours[(x // 5 + y // 4) % len(colours)] for y in range(h) for x in range(w)])
pal.save("pal.ppm")
bw = Image.new("1", (w, h))
bw.putdata([255 if ((x // 3 + y // 2) % 2 or x == y) else 0 for y in range(h) for x in range(w)])
bw.save("bw.pbm")
# PIL always stores a palette image as an 8-bit BMP, however few its colours.
pal.quantize(colors=len(colours)).save("pal8.bmp")
PY

"$im" base.ppm rgb24.png
"$im" base.ppm -colorspace Gray -type Grayscale grey8.png
"$im" pal.ppm -type Palette pal8.gif
# ImageMagick picks 4 bits per pixel for a palette of at most 16 colours.
"$im" pal.ppm -type Palette bmp3:pal4.bmp
# 1-bit with a colour palette: black and white mapped to dark red and pale yellow.
"$im" bw.pbm -fill '#8b0000' -opaque black -fill '#ffffa0' -opaque white -type Palette \
  -colors 2 bmp3:pal1.bmp
"$im" base.ppm -define bmp:subtype=RGB555 bmp:rgb16.bmp
"$im" base.ppm rgb24.jpeg
# Two images, the small one first: which one a read picks shows the icon setting used.
"$im" base.ppm -define icon:auto-resize=16,48 logo.ico
"$im" base.ppm -colorspace CMYK -quality 95 cmyk.jpg
"$im" base.ppm -colorspace CMYK -compress none cmyk.tif
"$im" base.ppm -define tiff:tile-geometry=16x16 -compress none tiled.tif
printf 'this is not an image file at all\n' > unknown.dat

# ImageMagick's decoding of each, the tests' reference.
for f in rgb24.png pal8.gif pal8.bmp pal1.bmp rgb16.bmp rgb24.jpeg tiled.tif; do
  "$im" "$f" -depth 8 "rgb:$f.rgb"
done
"$im" grey8.png -depth 8 "gray:grey8.png.gray"
for f in cmyk.jpg cmyk.tif; do
  "$im" "$f" -colorspace sRGB -depth 8 "rgb:$f.rgb"
done
