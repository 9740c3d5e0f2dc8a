"""Drives the long mutation run (scripts/fuzz): runs fuzz_setwallpaper under Wine until
the time is up, starting it again after the input that crashed or hung it (or after a
run that stopped answering altogether, its own watchdog included), and with the next
input when a run handed over before its address space ran low. A share of the time runs
as a user who may not write into the Windows directory. Adds up the counts of every run
and prints them; exits 1 when anything was found."""

import shutil
import subprocess
import sys
import time

from longrun import (BUILD, EXIT_CRASH, EXIT_DONE, EXIT_FRESH, EXIT_HANG, EXIT_USAGE, TOP, UNPRIVILEGED_USER,
                     Unprivileged, desktop_settings, exit_unless_started, parse_seconds, put_back_desktop,
                     read_stats, runs_left, split_seconds, win_path, wine_with_limit)

OUT = BUILD / "fuzz"
HANG_SECONDS = 30
COUNTS = ["calls", "result_1", "result_minus1", "result_0", "result_other", "boxes", "repeat_boxes", "leak_buffers",
          "leak_blocks", "leak_gdi", "leak_handles", "leak_heap", "leak_temps", "platform", "panel_lost", "repeats",
          "saved", "calls_file", "calls_buffer", "calls_panel_file", "calls_panel_buffer", "ms_file", "ms_buffer",
          "ms_panel_file", "ms_panel_buffer", "op_apply", "op_no_image", "op_other", "op_no_record",
          "op_panel_no_host", "edge_names", "refused_names", "wrong_results", "name_faults", "file_faults",
          "buffer_changed", "files_pixels", "files_averaged", "files_size_only", "files_none", "files_skipped",
          "averaged_values", "averaged_one_off"]
LEAKS = ["leak_buffers", "leak_blocks", "leak_gdi", "leak_handles", "leak_heap", "leak_temps"]
# What fails the run: every finding but growth that the platform's decoder shows alone.
FINDINGS = ["wrong_results", "boxes", "panel_lost", "name_faults", "file_faults", "buffer_changed"] + LEAKS
USAGE = """usage: scripts/fuzz [SECONDS]
A long mutation run through the built module (default 600 seconds): damaged image files
and host buffers through SetWallPaper, with every operation that needs no window and
names from the edges of the name rules, and the same images handed to the embedded
panel; a quarter of the time as the user nobody with a read-only Windows directory (when
run as root). Prints the calls made, crashes, hangs, boxes on any thread, leaks of
buffers, file blocks, handles, heap and GDI objects, temporaries, results other than the
interface promises, and files for host buffers unlike an independent composition; keeps
each failing input under build/fuzz/. Growth that the platform's image decoder shows
alone on the same bytes is listed apart and fails nothing."""


def parse_arguments(args):
    """The seconds to run; exits 64 with a reason for anything else."""
    if args and args[0] in ("-h", "--help"):
        print(USAGE)
        sys.exit(0)
    return parse_seconds(args, refuse)


def refuse(reason):
    print("fuzz: %s" % reason, file=sys.stderr)
    sys.exit(EXIT_USAGE)


def read_run_stats(out):
    """The counts of one run, and {seed: [calls, results 1]} under "seeds"."""
    seeds = {}

    def seed_line(line):
        if not line.startswith("seed "):
            return False
        _, name, calls, ones = line.split()
        seeds[name] = [int(calls), int(ones)]
        return True

    stats = read_stats(out / "stats.txt", seed_line)
    stats["seeds"] = seeds
    return stats


def save_current(out, kind, number, why):
    """Keeps the input that the process was reading when it died."""
    folder = out / kind
    folder.mkdir(exist_ok=True)
    for current in out.glob("current.*"):
        if current.suffix != ".txt":
            shutil.copy(current, folder / ("%d%s" % (number, current.suffix)))
    note = (out / "current.txt").read_text() if (out / "current.txt").exists() else ""
    (folder / ("%d.txt" % number)).write_text(note + why + "\n")


class Share:
    """One share of the run: its runs of the program, as one user, and their counts."""

    def __init__(self, label, out, user=None):
        self.label = label
        self.out = out
        self.user = user
        self.totals = dict.fromkeys(COUNTS, 0)
        self.per_seed = {}
        self.counts = {}
        self.crashes = self.hangs = self.stalls = self.runs = self.fresh = 0
        self.seconds = 0
        self.folder = None

    def run(self, seconds, fixtures, first):
        """Runs for SECONDS from input FIRST; the input the next share begins with."""
        start = time.time()
        for left in runs_left(seconds, start, self.out / "stats.txt"):
            self.runs += 1
            status = wine_with_limit(left + 4 * HANG_SECONDS + 60, BUILD / "bin" / "fuzz_setwallpaper.exe",
                                     win_path(fixtures), win_path(self.out), left, first, HANG_SECONDS,
                                     user=self.user)
            stats = read_run_stats(self.out)
            self.add(stats)
            number = stats.get("next", first)
            if status == EXIT_DONE and stats.get("end") == "done":
                first = number
                break
            if status == EXIT_FRESH and stats.get("end") == "fresh":
                self.fresh += 1
                first = number
                continue
            exit_unless_started(status, "fuzz", "fuzz_setwallpaper")
            if status is None:
                # Neither the call nor the process's own watchdog came back.
                self.hangs += 1
                self.stalls += 1
                save_current(self.out, "hangs", number, "the process stopped answering, its watchdog too")
                self.totals["saved"] += 1
            elif status == EXIT_HANG:
                self.hangs += 1
            else:
                self.crashes += 1
                if status != EXIT_CRASH:
                    # Died before its own handler could keep the input.
                    save_current(self.out, "crashes", number, "process ended with status %d" % status)
                    self.totals["saved"] += 1
            # The call that ended the run counts as made.
            self.totals["calls"] += 1
            first = number + 1
        self.seconds = time.time() - start
        for current in self.out.glob("current.*"):
            current.unlink()
        return first

    def add(self, stats):
        for key in COUNTS:
            self.totals[key] += stats.get(key, 0)
        for name, (calls, ones) in stats["seeds"].items():
            tally = self.per_seed.setdefault(name, [0, 0])
            tally[0] += calls
            tally[1] += ones
        for key in ("handles", "heap", "gdi"):
            if "%s_first" % key in stats:
                self.counts.setdefault(key + "_first", stats["%s_first" % key])
                self.counts[key + "_last"] = stats["%s_last" % key]
        if "free_least" in stats:
            self.counts["free_least"] = min(self.counts.get("free_least", 1 << 62), stats["free_least"])
            self.counts.setdefault("free_first", stats["free_first"])
        self.folder = stats.get("folder", self.folder)

    def failed(self):
        return self.crashes + self.hangs + sum(self.totals[k] for k in FINDINGS)


def report(shares, elapsed, not_run):
    t = {key: sum(s.totals[key] for s in shares) for key in COUNTS}
    crashes, hangs, stalls = (sum(getattr(s, k) for s in shares) for k in ("crashes", "hangs", "stalls"))
    print()
    print("fuzz: %d s in %d run(s) of one process each (%d handed over to a fresh process before the address "
          "space ran low)" % (elapsed, sum(s.runs for s in shares), sum(s.fresh for s in shares)))
    for s in shares:
        print("  %-40s %d s, %d calls, %d findings (folder: %s)" % (s.label + ":", s.seconds, s.totals["calls"],
                                                                  s.failed(), s.folder))
    if not_run:
        print("  unprivileged share:                      not run (%s)" % not_run)
    print("  calls made:            %d (%.0f a second)" % (t["calls"], t["calls"] / max(elapsed, 1)))
    print("    by input:            " + ", ".join(
        "%s %d (%.1f ms each)" % (label, t["calls_" + key], t["ms_" + key] / max(t["calls_" + key], 1))
        for label, key in (("files", "file"), ("host buffers", "buffer"), ("panel files", "panel_file"),
                           ("panel buffers", "panel_buffer"))))
    print("    by request:          apply %d, no image %d, other operations %d, no record %d, panel without a "
          "host window %d" % tuple(t[k] for k in ("op_apply", "op_no_image", "op_other", "op_no_record",
                                                 "op_panel_no_host")))
    print("    names of the edges:  %d (%d refused by the rules)" % (t["edge_names"], t["refused_names"]))
    print("  results 1 / -1 / 0:    %d / %d / %d" % (t["result_1"], t["result_minus1"], t["result_0"]))
    print("  results not promised:  %d (other values %d)" % (t["wrong_results"], t["result_other"]))
    print("  refused names that wrote, recorded or replaced: %d" % t["name_faults"])
    print("  files for host buffers judged: %d pixel for pixel (%d area averages: %d of %d values a level off), "
          "%d by size, %d without a file, %d left open" % (t["files_pixels"], t["files_averaged"],
                                                            t["averaged_one_off"], t["averaged_values"],
                                                            t["files_size_only"], t["files_none"],
                                                            t["files_skipped"]))
    print("  files or desktops unlike the rules: %d; host buffers changed: %d" % (t["file_faults"],
                                                                                  t["buffer_changed"]))
    print("  panel lost:            %d" % t["panel_lost"])
    print("  crashes:               %d" % crashes)
    print("  hangs (over %d s):     %d (%d with the watchdog stalled too)" % (HANG_SECONDS, hangs, stalls))
    print("  message boxes:         %d (on any thread; %d while an input ran again)" % (t["boxes"],
                                                                                         t["repeat_boxes"]))
    print("  calls that left: buffers %d, file blocks %d, handles %d, heap %d, GDI objects %d, "
          "temporary files %d" % tuple(t[k] for k in ("leak_buffers", "leak_blocks", "leak_handles",
                                                     "leak_heap", "leak_gdi", "leak_temps")))
    print("  the platform decoder's own growth: %d input(s), not counted (kept under %s)"
          % (t["platform"], " and ".join(str(s.out / "platform") for s in shares)))
    print("  inputs run again:      %d (growth of handles, heap or GDI objects; counted when it grew again)"
          % t["repeats"])
    for s in shares:
        c = s.counts
        if "handles_first" in c:
            print("  %s, after the warm-up and at the end: handles %s -> %s, heap %s -> %s KB, GDI objects "
                  "%s -> %s; address space free %s MB at the start, %s MB at least"
                  % (s.label, c.get("handles_first"), c.get("handles_last"), c.get("heap_first", 0) // 1024,
                     c.get("heap_last", 0) // 1024, c.get("gdi_first"), c.get("gdi_last"),
                     c.get("free_first", 0) >> 20, c.get("free_least", 0) >> 20))
    print("  failing inputs kept:   %d under %s" % (t["saved"], " and ".join(str(s.out) for s in shares)))
    print("  calls and results 1 by seed:")
    per_seed = {}
    for s in shares:
        for name, (calls, ones) in s.per_seed.items():
            tally = per_seed.setdefault(name, [0, 0])
            tally[0] += calls
            tally[1] += ones
    for name in sorted(per_seed):
        calls, ones = per_seed[name]
        print("    %-16s %7d calls %7d gave 1" % (name, calls, ones))


def main():
    if sys.argv[1:2] == ["--check"]:
        parse_arguments(sys.argv[2:])
        return
    seconds = parse_arguments(sys.argv[1:])
    OUT.mkdir(parents=True, exist_ok=True)
    fixtures = OUT / "fixtures"
    subprocess.run(["bash", str(TOP / "tests/unit/imageio/make_fixtures.sh"), str(fixtures)],
                   check=True, stdout=subprocess.DEVNULL)
    ordinary, unprivileged, not_run = split_seconds(seconds)
    saved_desktop = desktop_settings()
    shares = [Share("as this user", OUT)]
    start = time.time()
    try:
        first = shares[0].run(ordinary, fixtures, 0)
    finally:
        put_back_desktop(saved_desktop)
    if unprivileged:
        user = Unprivileged()
        made = user.prepare()
        if made > 1:
            print("fuzz: the prefix of %s made in %d s" % (UNPRIVILEGED_USER, made))
        share = Share("as %s, Windows directory read-only" % UNPRIVILEGED_USER,
                      user.writable(OUT / "unprivileged"), user)
        shares.append(share)
        with user:
            share.run(unprivileged, fixtures, first)
    report(shares, time.time() - start, not_run)
    sys.exit(1 if sum(s.failed() for s in shares) else 0)


if __name__ == "__main__":
    main()
