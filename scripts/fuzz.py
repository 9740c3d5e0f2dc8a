"""Drives the long mutation run (scripts/fuzz): runs fuzz_setwallpaper under Wine until
the time is up, starting it again after the input that crashed or hung it, adds up the
counts of every run and prints them."""

import os
import shutil
import subprocess
import sys
import time
from pathlib import Path

TOP = Path(__file__).resolve().parent.parent
BUILD = Path(os.environ.get("WP_BUILD") or TOP / "build")
PREFIX = Path(os.environ.get("WP_WINEPREFIX") or BUILD / "wineprefix")
WINE_RUN = TOP / "scripts" / "wine-run"
OUT = BUILD / "fuzz"
EXIT_DONE, EXIT_HANG, EXIT_CRASH = 0, 97, 98
HANG_SECONDS = 30
COUNTS = ["calls", "result_1", "result_minus1", "result_other", "boxes", "leak_buffers",
          "leak_blocks", "leak_gdi", "leak_temps", "saved"]


def win_path(path):
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


def wine(*args, **kwargs):
    return subprocess.run([str(WINE_RUN), "--prefix=%s" % PREFIX] + [str(a) for a in args], **kwargs)


def read_stats():
    """The counts of one run, and {seed: [calls, results 1]} under "seeds"."""
    stats = {"seeds": {}}
    path = OUT / "stats.txt"
    if path.exists():
        for line in path.read_text().splitlines():
            if line.startswith("seed "):
                _, name, calls, ones = line.split()
                stats["seeds"][name] = [int(calls), int(ones)]
                continue
            key, _, value = line.partition("=")
            stats[key] = int(value) if value.lstrip("-").isdigit() else value
    return stats


def save_current(kind, number, why):
    """Keeps the input that the process was reading when it died."""
    folder = OUT / kind
    folder.mkdir(exist_ok=True)
    for current in OUT.glob("current.*"):
        if current.suffix != ".txt":
            shutil.copy(current, folder / ("%d%s" % (number, current.suffix)))
    note = (OUT / "current.txt").read_text() if (OUT / "current.txt").exists() else ""
    (folder / ("%d.txt" % number)).write_text(note + why + "\n")


def desktop_settings():
    run = wine(BUILD / "bin" / "deskrun.exe", "get", capture_output=True, text=True)
    items = [line for line in run.stdout.splitlines()
             if line.lstrip("-").split("=", 1)[0] in ("TileWallPaper", "WallPaper")]
    return sorted(items, key=lambda item: "Tile" not in item)


def main():
    seconds = int(sys.argv[1]) if len(sys.argv) > 1 else 600
    OUT.mkdir(parents=True, exist_ok=True)
    fixtures = OUT / "fixtures"
    subprocess.run(["bash", str(TOP / "tests/unit/readers/make_fixtures.sh"), str(fixtures)],
                   check=True, stdout=subprocess.DEVNULL)
    saved_desktop = desktop_settings()
    totals = dict.fromkeys(COUNTS, 0)
    per_seed = {}
    gdi_counted = True
    crashes = hangs = runs = 0
    first = 0
    start = time.time()
    try:
        while True:
            left = int(seconds - (time.time() - start))
            if left <= 0:
                break
            (OUT / "stats.txt").unlink(missing_ok=True)
            runs += 1
            run = wine(BUILD / "bin" / "fuzz_setwallpaper.exe", win_path(fixtures), win_path(OUT),
                       left, first, HANG_SECONDS, timeout=left + 4 * HANG_SECONDS + 60)
            stats = read_stats()
            for key in COUNTS:
                totals[key] += stats.get(key, 0)
            for name, (calls, ones) in stats["seeds"].items():
                tally = per_seed.setdefault(name, [0, 0])
                tally[0] += calls
                tally[1] += ones
            gdi_counted = gdi_counted and stats.get("gdi_counted", 0) == 1
            number = stats.get("next", first)
            if run.returncode == EXIT_DONE and stats.get("end") == "done":
                break
            if run.returncode == EXIT_HANG:
                hangs += 1
            else:
                crashes += 1
                if run.returncode != EXIT_CRASH:
                    # Died before its own handler could keep the input.
                    save_current("crashes", number, "process ended with status %d" % run.returncode)
                    totals["saved"] += 1
            # The call that ended the run counts as made.
            totals["calls"] += 1
            first = number + 1
    finally:
        wine(BUILD / "bin" / "deskrun.exe", "set", *saved_desktop, capture_output=True)
        for current in OUT.glob("current.*"):
            current.unlink()
    elapsed = time.time() - start
    print()
    print("fuzz: %d s in %d run(s) of one process each" % (elapsed, runs))
    print("  calls made:            %d (%.0f a second)" % (totals["calls"], totals["calls"] / max(elapsed, 1)))
    print("  results 1 / -1:        %d / %d" % (totals["result_1"], totals["result_minus1"]))
    print("  other results:         %d" % totals["result_other"])
    print("  crashes:               %d" % crashes)
    print("  hangs (over %d s):     %d" % (HANG_SECONDS, hangs))
    print("  message boxes:         %d" % totals["boxes"])
    print("  leaks: buffers %d, file blocks %d, GDI objects %s, temporary files %d"
          % (totals["leak_buffers"], totals["leak_blocks"],
             totals["leak_gdi"] if gdi_counted else "not counted (GetGuiResources gives 0 here)",
             totals["leak_temps"]))
    print("  failing inputs kept:   %d under %s" % (totals["saved"], OUT))
    print("  calls and results 1 by seed:")
    for name in sorted(per_seed):
        calls, ones = per_seed[name]
        print("    %-16s %7d calls %7d gave 1" % (name, calls, ones))
    failed = crashes + hangs + totals["result_other"] + totals["boxes"] + sum(
        totals[k] for k in ("leak_buffers", "leak_blocks", "leak_gdi", "leak_temps"))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
