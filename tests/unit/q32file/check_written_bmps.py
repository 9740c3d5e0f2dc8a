#!/usr/bin/python3
"""BMPs written by the file library open in PIL and ImageMagick with the pixels they
were written with. 16-bit files are compared in their 5 bits a channel, since each
reader widens them to 8 bits in its own way."""
import os
import subprocess
import sys
import tempfile

from PIL import Image

helper, wine_run = sys.argv[1], sys.argv[2]
failures = []
with tempfile.TemporaryDirectory(prefix="q32file-bmps-") as d:
    subprocess.run([wine_run, helper, "Z:" + d.replace("/", "\\")], check=True)
    cases = [line.split() for line in open(os.path.join(d, "manifest.txt"))]
    if len(cases) < 9:
        sys.exit("the helper wrote only %d files" % len(cases))
    for name, bits, w, h in cases:
        bits, w, h = int(bits), int(w), int(h)
        bmp = os.path.join(d, name + ".bmp")
        want = open(os.path.join(d, name + ".rgb"), "rb").read()
        with Image.open(bmp) as im:
            if im.format != "BMP" or im.size != (w, h):
                failures.append("%s: PIL sees %s %s" % (name, im.format, im.size))
                continue
            pil = im.convert("RGB").tobytes()
        magick = subprocess.run(["/usr/bin/convert", bmp, "-depth", "8", "rgb:-"],
                                check=True, capture_output=True).stdout
        for reader, got in (("PIL", pil), ("ImageMagick", magick)):
            if bits == 16:
                same = bytes(v >> 3 for v in got) == bytes(v >> 3 for v in want)
            else:
                same = got == want
            if not same:
                first = next((i for i in range(min(len(got), len(want))) if got[i] != want[i]), None)
                failures.append("%s: %s differs (%d bytes vs %d, first at %s)"
                                % (name, reader, len(got), len(want), first))
        print("%-10s %2d bit %3dx%-3d PIL and ImageMagick checked" % (name, bits, w, h))
if failures:
    sys.exit("\n".join(failures))
