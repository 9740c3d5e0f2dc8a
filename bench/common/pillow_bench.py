"""Pillow in process, as an anchor for the Windows benchmarks: the source is decoded and
loaded first (not timed), then each case is timed around the calls that make its pixels.
  pillow_bench.py SOURCE REPS CASE...
CASE is NAME:OP:W:H[:THREADS][:OUTFILE]; OP is
  box      resize to W x H with the BOX filter (Pillow's own: one call, one thread)
  bands    the same on THREADS threads: the output rows split into THREADS bands, each made
           by resize(..., box=...) of its part of the source; Pillow lets go of the
           interpreter lock while it resamples, so the bands run side by side. The bands,
           put together, are checked equal to the one call's image (not timed).
  bicubic  resize to W x H with the BICUBIC filter
  reduce   Image.reduce by the whole factors W and H
  box_apply, bands_apply
           box or bands, then the image (the bands pasted into one) written to OUTFILE as
           PPM and flushed to the disk, all timed: the resample and the write of an apply
An OUTFILE receives the last result. Prints "FIGURE NAME median_ms" and "TIMES NAME ms..."
per case, and "THREADS NAME n" for the threads the case used."""
import os
import statistics
import sys
import time
from concurrent.futures import ThreadPoolExecutor

from PIL import Image

FILTERS = {"box": Image.BOX, "bicubic": Image.BICUBIC}


def band_edges(h, n):
    return [h * k // n for k in range(n + 1)]


def banded(src, w, h, n, pool):
    """The bands of a BOX resize to w x h, one per thread: output rows y0 to y1 come from
    source rows y0 * H / h to y1 * H / h, at the one call's scale."""
    W, H = src.size
    edges = band_edges(h, n)

    def band(k):
        y0, y1 = edges[k], edges[k + 1]
        return src.resize((w, y1 - y0), Image.BOX, box=(0, y0 * H / h, W, y1 * H / h))

    return list(pool.map(band, range(n)))


def write_flushed(image, path):
    """The image as PPM in path, on the disk when this returns."""
    with open(path, "wb") as f:
        image.save(f, "PPM")
        f.flush()
        os.fsync(f.fileno())


def pasted(src, parts, w, h, n):
    whole = Image.new(src.mode, (w, h))
    for y0, part in zip(band_edges(h, n), parts):
        whole.paste(part, (0, y0))
    return whole


def main():
    src = Image.open(sys.argv[1])
    src.load()
    reps = max(1, int(sys.argv[2]))
    for spec in sys.argv[3:]:
        parts = spec.split(":")
        name, op, w, h = parts[0], parts[1], int(parts[2]), int(parts[3])
        rest = parts[4:]
        threads = 1
        if op in ("bands", "bands_apply"):
            threads = int(rest.pop(0))
        outfile = rest[0] if rest else None
        if op.endswith("_apply") and not outfile:
            sys.exit(f"{name}: {op} needs an OUTFILE")
        times, out = [], None
        with ThreadPoolExecutor(max_workers=threads) as pool:
            for i in range(reps + 1):
                t0 = time.perf_counter()
                if op == "reduce":
                    out = src.reduce((w, h))
                elif op == "bands":
                    out = banded(src, w, h, threads, pool)
                elif op == "box_apply":
                    write_flushed(src.resize((w, h), Image.BOX), outfile)
                elif op == "bands_apply":
                    write_flushed(pasted(src, banded(src, w, h, threads, pool), w, h, threads), outfile)
                else:
                    out = src.resize((w, h), FILTERS[op])
                t1 = time.perf_counter()
                if i:
                    times.append((t1 - t0) * 1000)
        if op == "bands":
            out = pasted(src, out, w, h, threads)
            if out.tobytes() != src.resize((w, h), Image.BOX).tobytes():
                sys.exit(f"{name}: the bands differ from one call")
        if op.endswith("_apply"):
            with Image.open(outfile) as written:
                if written.tobytes() != src.resize((w, h), Image.BOX).tobytes():
                    sys.exit(f"{name}: the written file differs from one call's image")
        elif outfile:
            out.save(outfile)
        print("FIGURE %s %.2f" % (name, statistics.median(times)))
        print("TIMES %s %s" % (name, " ".join("%.3f" % t for t in times)))
        print("THREADS %s %d" % (name, threads))


if __name__ == "__main__":
    main()
