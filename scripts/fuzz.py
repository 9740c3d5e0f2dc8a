"""Drives the long mutation run (scripts/fuzz): runs fuzz_setwallpaper under Wine until
the time is up, starting it again after the input that crashed or hung it (or after a
run that stopped answering altogether, its own watchdog included), adds up the counts of
every run and prints them."""

import shutil
import subprocess
import sys
import time

from longrun import (BUILD, EXIT_CRASH, EXIT_DONE, EXIT_HANG, EXIT_USAGE, TOP, desktop_settings,
                     exit_unless_started, parse_seconds, put_back_desktop, read_stats, runs_left, win_path,
                     wine_with_limit)

OUT = BUILD / "fuzz"
HANG_SECONDS = 30
COUNTS = ["calls", "result_1", "result_minus1", "result_other", "boxes", "leak_buffers",
          "leak_blocks", "leak_gdi", "leak_handles", "leak_heap", "leak_temps", "panel_lost",
          "repeats", "saved", "calls_file", "calls_buffer", "calls_panel_file", "calls_panel_buffer",
          "ms_file", "ms_buffer", "ms_panel_file", "ms_panel_buffer"]
LEAKS = ["leak_buffers", "leak_blocks", "leak_gdi", "leak_handles", "leak_heap", "leak_temps"]
USAGE = """usage: scripts/fuzz [SECONDS]
A long mutation run through the built module (default 600 seconds): damaged image files
and host buffers through SetWallPaper, and the same handed to the embedded panel. Prints
the calls made, crashes, hangs, boxes on any thread, leaks of buffers, file blocks,
handles, heap and GDI objects, temporaries and odd results; keeps each failing input
under build/fuzz/."""


def parse_arguments(args):
    """The seconds to run; exits 64 with a reason for anything else."""
    if args and args[0] in ("-h", "--help"):
        print(USAGE)
        sys.exit(0)
    return parse_seconds(args, refuse)


def refuse(reason):
    print("fuzz: %s" % reason, file=sys.stderr)
    sys.exit(EXIT_USAGE)


def read_run_stats():
    """The counts of one run, and {seed: [calls, results 1]} under "seeds"."""
    seeds = {}

    def seed_line(line):
        if not line.startswith("seed "):
            return False
        _, name, calls, ones = line.split()
        seeds[name] = [int(calls), int(ones)]
        return True

    stats = read_stats(OUT / "stats.txt", seed_line)
    stats["seeds"] = seeds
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


def main():
    if sys.argv[1:2] == ["--check"]:
        parse_arguments(sys.argv[2:])
        return
    seconds = parse_arguments(sys.argv[1:])
    OUT.mkdir(parents=True, exist_ok=True)
    fixtures = OUT / "fixtures"
    subprocess.run(["bash", str(TOP / "tests/unit/imageio/make_fixtures.sh"), str(fixtures)],
                   check=True, stdout=subprocess.DEVNULL)
    saved_desktop = desktop_settings()
    totals = dict.fromkeys(COUNTS, 0)
    per_seed = {}
    crashes = hangs = stalls = runs = 0
    counts = {}
    first = 0
    start = time.time()
    try:
        for left in runs_left(seconds, start, OUT / "stats.txt"):
            runs += 1
            status = wine_with_limit(left + 4 * HANG_SECONDS + 60, BUILD / "bin" / "fuzz_setwallpaper.exe",
                                     win_path(fixtures), win_path(OUT), left, first, HANG_SECONDS)
            stats = read_run_stats()
            for key in COUNTS:
                totals[key] += stats.get(key, 0)
            for name, (calls, ones) in stats["seeds"].items():
                tally = per_seed.setdefault(name, [0, 0])
                tally[0] += calls
                tally[1] += ones
            for key in ("handles", "heap", "gdi"):
                if "%s_first" % key in stats:
                    counts.setdefault(key + "_first", stats["%s_first" % key])
                    counts[key + "_last"] = stats["%s_last" % key]
            number = stats.get("next", first)
            if status == EXIT_DONE and stats.get("end") == "done":
                break
            exit_unless_started(status, "fuzz", "fuzz_setwallpaper")
            if status is None:
                # Neither the call nor the process's own watchdog came back.
                hangs += 1
                stalls += 1
                save_current("hangs", number, "the process stopped answering, its watchdog too")
                totals["saved"] += 1
            elif status == EXIT_HANG:
                hangs += 1
            else:
                crashes += 1
                if status != EXIT_CRASH:
                    # Died before its own handler could keep the input.
                    save_current("crashes", number, "process ended with status %d" % status)
                    totals["saved"] += 1
            # The call that ended the run counts as made.
            totals["calls"] += 1
            first = number + 1
    finally:
        put_back_desktop(saved_desktop)
        for current in OUT.glob("current.*"):
            current.unlink()
    elapsed = time.time() - start
    print()
    print("fuzz: %d s in %d run(s) of one process each" % (elapsed, runs))
    print("  calls made:            %d (%.0f a second)" % (totals["calls"], totals["calls"] / max(elapsed, 1)))
    print("    by input:            " + ", ".join(
        "%s %d (%.1f ms each)" % (label, totals["calls_" + key], totals["ms_" + key] / max(totals["calls_" + key], 1))
        for label, key in (("files", "file"), ("host buffers", "buffer"), ("panel files", "panel_file"),
                           ("panel buffers", "panel_buffer"))))
    print("  results 1 / -1:        %d / %d" % (totals["result_1"], totals["result_minus1"]))
    print("  other results:         %d" % totals["result_other"])
    print("  panel lost:            %d" % totals["panel_lost"])
    print("  crashes:               %d" % crashes)
    print("  hangs (over %d s):     %d (%d with the watchdog stalled too)" % (HANG_SECONDS, hangs, stalls))
    print("  message boxes:         %d (on any thread)" % totals["boxes"])
    print("  calls that left: buffers %d, file blocks %d, handles %d, heap %d, GDI objects %d, "
          "temporary files %d" % tuple(totals[k] for k in ("leak_buffers", "leak_blocks", "leak_handles",
                                                          "leak_heap", "leak_gdi", "leak_temps")))
    print("  inputs run again:      %d (growth of handles, heap or GDI objects; counted when it grew again)"
          % totals["repeats"])
    if counts:
        print("  process after its warm-up and at the end: handles %s -> %s, heap %s -> %s KB, "
              "GDI objects %s -> %s" % (counts.get("handles_first"), counts.get("handles_last"),
                                       counts.get("heap_first", 0) // 1024, counts.get("heap_last", 0) // 1024,
                                       counts.get("gdi_first"), counts.get("gdi_last")))
    print("  failing inputs kept:   %d under %s" % (totals["saved"], OUT))
    print("  calls and results 1 by seed:")
    for name in sorted(per_seed):
        calls, ones = per_seed[name]
        print("    %-16s %7d calls %7d gave 1" % (name, calls, ones))
    failed = crashes + hangs + totals["result_other"] + totals["boxes"] + totals["panel_lost"] + sum(
        totals[k] for k in LEAKS)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
