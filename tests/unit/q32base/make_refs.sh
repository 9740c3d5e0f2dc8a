#!/usr/bin/env bash
# Reference images for the q32Base tests, made by ImageMagick on the Linux side:
#   photo.ppm           a seeded, photo-like picture (soft texture with hard-edged shapes)
#   scale_WxH.ppm       photo.ppm area-averaged to W x H (-scale)
#   small.ppm           a 97 x 73 picture to enlarge; resize_WxH.ppm its -resize results
#   mixed_WxH.ppm       photo.ppm widened and flattened at once (-resize)
#   cmyk.raw            256 x 256 CMYK pixels (0 = no ink); cmyk_srgb.ppm their sRGB reading
set -euo pipefail
out=$1
mkdir -p "$out"
im=/usr/bin/convert

$im -seed 4242 -size 640x480 plasma:fractal -blur 0x2 \
  -fill white -draw "circle 400,200 440,250" \
  -fill black -draw "rectangle 53,301 171,389" \
  -fill '#ff8000' -draw "polygon 500,420 620,300 630,470" \
  -depth 8 "$out/photo.ppm"
for size in 160x93 211x157 320x480 7x5 639x479; do
  $im "$out/photo.ppm" -scale "${size}!" -depth 8 "$out/scale_${size}.ppm"
done

$im "$out/photo.ppm" -scale '97x73!' -depth 8 "$out/small.ppm"
for size in 400x300 98x200; do
  $im "$out/small.ppm" -resize "${size}!" -depth 8 "$out/resize_${size}.ppm"
done
$im "$out/photo.ppm" -resize '1000x120!' -depth 8 "$out/mixed_1000x120.ppm"

# Every (C, K) pair on a 16-step grid, with M and Y running across the other channels.
/usr/bin/python3 - "$out/cmyk.raw" <<'PY'
import sys
data = bytearray()
for y in range(256):
    for x in range(256):
        c = (x % 16) * 17
        k = (y % 16) * 17
        data += bytes((c, x, y, k))
open(sys.argv[1], "wb").write(data)
PY
$im -size 256x256 -depth 8 "cmyk:$out/cmyk.raw" -colorspace sRGB -depth 8 "$out/cmyk_srgb.ppm"
