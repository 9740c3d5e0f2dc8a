"""Pillow in process, as an anchor for the Windows benchmarks: the source is decoded and
loaded first (not timed), then each case is timed around the one call that makes its
pixels. Pillow resamples on one thread.
  pillow_bench.py SOURCE REPS CASE...
CASE is NAME:OP:W:H[:OUTFILE]; OP is box or bicubic (resize to W x H with that filter) or
reduce (Image.reduce by the whole factors W and H). An OUTFILE receives the last result.
Prints "FIGURE NAME median_ms" per case."""
import statistics
import sys
import time

from PIL import Image

FILTERS = {"box": Image.BOX, "bicubic": Image.BICUBIC}


def main():
    src = Image.open(sys.argv[1])
    src.load()
    reps = max(1, int(sys.argv[2]))
    for spec in sys.argv[3:]:
        parts = spec.split(":")
        name, op, w, h = parts[0], parts[1], int(parts[2]), int(parts[3])
        outfile = parts[4] if len(parts) > 4 else None
        times, out = [], None
        for i in range(reps + 1):
            t0 = time.perf_counter()
            if op == "reduce":
                out = src.reduce((w, h))
            else:
                out = src.resize((w, h), FILTERS[op])
            t1 = time.perf_counter()
            if i:
                times.append((t1 - t0) * 1000)
        if outfile:
            out.save(outfile)
        print("FIGURE %s %.2f" % (name, statistics.median(times)))


if __name__ == "__main__":
    main()
