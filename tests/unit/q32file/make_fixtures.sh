#!/usr/bin/env bash
# Reference images for the file library's reader tests, made by ImageMagick: each FILE
# beside FILE.rgb (or FILE.gray), the pixels ImageMagick reports for it, 8 bits a sample.
set -euo pipefail
out=$1
mkdir -p "$out"
cd "$out"
im=/usr/bin/convert

# An odd-sized, many-coloured picture: plasma with a fixed seed is the same on every run.
$im -size 37x23 -seed 11 plasma:fractal -depth 8 base.png
$im -size 37x23 -seed 11 plasma:fractal -colorspace Gray -depth 8 -type Grayscale grey.png

rgb() { $im "$1" -alpha off -depth 8 "rgb:$1.rgb"; }
grey() { $im "$1" -depth 8 "gray:$1.gray"; }

$im base.png -depth 8 png24.png; rgb png24.png
$im base.png -alpha set -channel A -fx '0.5+0.4*sin(i/3)' +channel -depth 8 png_rgba.png; rgb png_rgba.png
$im base.png -depth 16 -define png:bit-depth=16 png48.png; rgb png48.png
$im grey.png -depth 8 png_grey.png; grey png_grey.png
$im grey.png -depth 16 -define png:bit-depth=16 png_grey16.png; grey png_grey16.png
$im base.png -colors 200 -type Palette -depth 8 png8:png_pal256.png; rgb png_pal256.png
$im base.png -colors 12 -type Palette -depth 8 png8:png_pal16.png; rgb png_pal16.png
$im base.png -colors 12 -type Palette -define png:bit-depth=4 -define png:color-type=3 png_pal4bit.png; rgb png_pal4bit.png
$im grey.png -monochrome png_bw.png; grey png_bw.png

$im base.png -quality 95 jpeg.jpg; rgb jpeg.jpg
$im grey.png -quality 95 jpeg_grey.jpg; grey jpeg_grey.jpg
$im base.png -colorspace CMYK -quality 95 jpeg_cmyk.jpg
$im jpeg_cmyk.jpg -colorspace sRGB -depth 8 rgb:jpeg_cmyk.jpg.rgb

$im base.png -depth 8 tiff_rgb.tif; rgb tiff_rgb.tif
$im base.png -colorspace CMYK -depth 8 tiff_cmyk.tif
$im tiff_cmyk.tif -colorspace sRGB -depth 8 rgb:tiff_cmyk.tif.rgb
$im grey.png -monochrome -depth 1 tiff_bw.tif; grey tiff_bw.tif
$im base.png -colors 40 -type Palette -depth 8 tiff_pal.tif; rgb tiff_pal.tif

$im base.png -colors 64 gif.gif; rgb gif.gif

$im grey.png -monochrome BMP3:bmp1.bmp; rgb bmp1.bmp
$im base.png -colors 16 -type Palette BMP3:bmp4.bmp; rgb bmp4.bmp
$im base.png -colors 150 -type Palette -compress None BMP3:bmp8.bmp; rgb bmp8.bmp
$im base.png -colors 150 -type Palette -compress RLE BMP3:bmp8_rle.bmp; rgb bmp8_rle.bmp
$im base.png -define bmp:subtype=RGB555 bmp16.bmp; rgb bmp16.bmp
$im base.png -define bmp:subtype=RGB565 bmp16_565.bmp; rgb bmp16_565.bmp
$im base.png BMP3:bmp24.bmp; rgb bmp24.bmp
$im base.png -alpha set -channel A -evaluate set 100% +channel BMP:bmp32.bmp; rgb bmp32.bmp

# An icon of three sizes; the largest is the one picked by default.
$im base.png -resize 48x48! -define icon:auto-resize=16,32,48 icon.ico
for i in 0 1 2; do $im "icon.ico[$i]" -alpha off -depth 8 "rgb:icon.ico.$i.rgb"; done

# Pure red in CMYK: it must arrive as red.
$im -size 8x8 xc:red -colorspace CMYK -quality 100 red_cmyk.jpg
$im -size 8x8 xc:red -colorspace CMYK -depth 8 red_cmyk.tif

# The same pixels under a name that promises another format, and a text file.
cp png24.png png_named.jpg
echo "not an image" > text.txt

# Larger pictures, so that reads on several threads at once overlap.
$im -size 900x700 -seed 3 plasma:fractal -depth 8 big.png
$im big.png -quality 90 big.jpg
$im big.png -colorspace CMYK big_cmyk.jpg
$im big.png -compress lzw big.tif
$im big.png -define tiff:tile-geometry=128x128 -compress zip big_tiled.tif
$im big.png -colors 200 big.gif
