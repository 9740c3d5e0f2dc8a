"""Drives the lasting probe of the dialogs (scripts/monkey): runs monkey_dialogs under Wine
until the time is up, starting it again after a crash or a hang (its own, or a run that
stopped answering altogether), a share of the time as a user who may not write into the
Windows directory; adds up the counts of every run and prints them. Or replays one saved
session, as the user it ran as."""

import shutil
import subprocess
import sys
import time
from pathlib import Path

from longrun import (BUILD, EXIT_CRASH, EXIT_DONE, EXIT_HANG, EXIT_USAGE, TOP, UNPRIVILEGED_USER, Unprivileged,
                     desktop_settings, exit_unless_started, parse_seconds, put_back_desktop, read_stats, runs_left,
                     split_seconds, win_path, wine_with_limit)

OUT = BUILD / "monkey"
IMAGES = OUT / "images"
UNPRIVILEGED_OUT = OUT / "unprivileged"
EXIT_FAILED = 1  # monkey_dialogs: a session failed its checks
# A run whose process does not end this long after its time is up has stopped answering.
GRACE_SECONDS = 120
COUNTS = ["sessions", "dialog_sessions", "panel_sessions", "actions", "image_changes", "colour_changes",
          "ok", "cancel", "apply", "compared", "not_compared", "mismatches", "field_boxes", "colour_dialogs",
          "other_boxes", "leaks", "failed_sessions", "replayed", "refused_images", "dropped_images", "composed",
          "composed_centre", "composed_tile", "composed_user",
          "averaged", "size_and_lone", "lone_only", "no_file", "averaged_values", "averaged_one_off"]
USAGE = """usage: scripts/monkey [SECONDS]        (default 600)
       scripts/monkey --replay FILE
Random real input into the module's Wallpaper dialog and its embedded panel: clicks,
keys, typing, new images by path and by buffer, system colour changes; a quarter of the
time as the user nobody with a read-only Windows directory (when run as root). Checks
that the window answers, that no box but a field's stays, that each OK and Apply writes
the file an independent composition of the settings shown gives (or, where it cannot
have the image, what a lone SetWallPaper call writes), that the record and the desktop
settings agree with the controls, and that nothing is left after a session. Failing
sessions are kept under build/monkey/ (failures/, crashes/, hangs/, and the same under
unprivileged/); --replay runs one of them again."""


def fail_usage(reason):
    print("monkey: %s (see --help)" % reason, file=sys.stderr)
    sys.exit(EXIT_USAGE)


def parse(args):
    """("run", seconds) or ("replay", path); exits 64 with a reason for anything else."""
    if args and args[0] in ("-h", "--help"):
        print(USAGE)
        sys.exit(0)
    if args and args[0] == "--replay":
        if len(args) != 2:
            fail_usage("--replay takes one FILE")
        path = Path(args[1])
        if not path.is_file():
            fail_usage("no such file: %s" % args[1])
        return "replay", path.resolve()
    return "run", parse_seconds(args, fail_usage)


# Pictures beside the readers' fixtures: larger ones, and two larger than the screen, so
# that a fit shrinks them (the area average) by a whole factor and by a broken one.
PICTURES = [("large.png", "800x600", 5, []), ("wide.jpg", "1300x300", 6, ["-quality", "90"]),
            ("double.png", "2048x1536", 7, []), ("broad.jpg", "1900x1130", 8, ["-quality", "90"]),
            ("over.bmp", "1280x800", 9, ["-type", "TrueColor"])]


def make_images():
    """The readers' fixtures and the larger pictures, for the sessions to show."""
    IMAGES.mkdir(parents=True, exist_ok=True)
    subprocess.run(["bash", str(TOP / "tests/unit/imageio/make_fixtures.sh"), str(IMAGES)], check=True,
                   stdout=subprocess.DEVNULL)
    for name, size, seed, options in PICTURES:
        if not (IMAGES / name).exists():
            subprocess.run(["/usr/bin/convert", "-size", size, "-seed", str(seed), "plasma:fractal", "-depth", "8"]
                           + options + [str(IMAGES / name)], check=True)


def keep_current(out, kind, why):
    """Keeps the session that the process was in when it died."""
    folder = out / kind
    folder.mkdir(exist_ok=True)
    current = out / "current.txt"
    number = len(list(folder.glob("*.txt")))
    target = folder / ("%d.txt" % number)
    text = current.read_text(errors="replace") if current.exists() else ""
    target.write_text(text + "# %s\n" % why)
    return target


def replay(path):
    OUT.mkdir(parents=True, exist_ok=True)
    make_images()
    # A session of the unprivileged share runs again as that user.
    user = Unprivileged() if UNPRIVILEGED_OUT in path.parents and not Unprivileged.why_not() else None
    saved = desktop_settings()
    try:
        if user:
            user.prepare()
            with user:
                status = wine_with_limit(600, BUILD / "bin" / "monkey_dialogs.exe", win_path(user.writable(
                    UNPRIVILEGED_OUT)), win_path(IMAGES), "--replay", win_path(path), user=user)
        else:
            status = wine_with_limit(600, BUILD / "bin" / "monkey_dialogs.exe", win_path(OUT), win_path(IMAGES),
                                     "--replay", win_path(path))
    finally:
        put_back_desktop(saved)
    print("replay of %s: %s" % (path, {None: "stopped answering", EXIT_DONE: "passed", EXIT_FAILED: "failed",
                                        EXIT_HANG: "hung", EXIT_CRASH: "crashed"}.get(status, "status %s" % status)))
    sys.exit(0 if status == EXIT_DONE else 1)


class Share:
    """One share of the run: its runs of the program, as one user, and their counts."""

    def __init__(self, label, out, user=None):
        self.label = label
        self.out = out
        self.user = user
        self.totals = dict.fromkeys(COUNTS, 0)
        self.crashes = self.hangs = self.stalls = self.runs = 0
        self.seconds = 0
        self.folder = None

    def run(self, seconds, seed):
        """Runs for SECONDS with sessions from SEED on; the seed the next share begins with."""
        for sub in ("failures", "crashes", "hangs"):
            shutil.rmtree(self.out / sub, ignore_errors=True)
        if self.user:
            self.user.writable(self.out)
        start = time.time()
        for left in runs_left(seconds, start, self.out / "stats.txt"):
            self.runs += 1
            status = wine_with_limit(left + GRACE_SECONDS, BUILD / "bin" / "monkey_dialogs.exe", win_path(self.out),
                                     win_path(IMAGES), left, seed, user=self.user)
            stats = read_stats(self.out / "stats.txt")
            for key in COUNTS:
                self.totals[key] += stats.get(key, 0)
            self.folder = stats.get("folder", self.folder)
            # The sessions go on after the one that ended the run.
            seed += stats.get("sessions", 0) + 1
            if status in (EXIT_DONE, EXIT_FAILED) and stats.get("end") == "done":
                break
            exit_unless_started(status, "monkey", "monkey_dialogs")
            if status is None:
                self.hangs += 1
                self.stalls += 1
                print("stopped answering; kept as %s" % keep_current(self.out, "hangs", "the process stopped answering"))
            elif status == EXIT_HANG:
                self.hangs += 1
                print("hang; kept as %s" % keep_current(self.out, "hangs", "a window did not answer"))
            else:
                self.crashes += 1
                print("crash (status %s); kept as %s" % (status, keep_current(self.out, "crashes",
                                                                               "status %s" % status)))
        self.seconds = time.time() - start
        return seed

    def failed(self):
        return self.totals["failed_sessions"] + self.crashes + self.hangs


def report(shares, elapsed, not_run):
    t = {key: sum(s.totals[key] for s in shares) for key in COUNTS}
    crashes, hangs, stalls = (sum(getattr(s, k) for s in shares) for k in ("crashes", "hangs", "stalls"))
    print()
    print("monkey: %d s in %d run(s) of one process each" % (elapsed, sum(s.runs for s in shares)))
    for s in shares:
        print("  %-40s %d s, %d sessions, %d failing (folder: %s)" % (s.label + ":", s.seconds,
                                                                      s.totals["sessions"], s.failed(), s.folder))
    if not_run:
        print("  unprivileged share:                      not run (%s)" % not_run)
    print("  sessions:              %d (%d dialog, %d panel)" % (t["sessions"], t["dialog_sessions"],
                                                                t["panel_sessions"]))
    print("  actions:               %d (%.1f a second)" % (t["actions"], t["actions"] / max(elapsed, 1)))
    print("  image changes:         %d (images refused alone as well, no session: %d)"
          % (t["image_changes"], t["refused_images"]))
    print("  images the file library does not read, left out of the pool: %d a run"
          % (t["dropped_images"] // max(sum(s.runs for s in shares), 1)))
    print("  system colour changes: %d" % t["colour_changes"])
    print("  OK / Cancel / Apply:   %d / %d / %d" % (t["ok"], t["cancel"], t["apply"]))
    print("  files judged:          %d (not: %d, a field keeping an unknown value)" % (t["compared"],
                                                                                      t["not_compared"]))
    print("    by the composer:     %d pixel for pixel (centre %d, tile %d, user-defined %d; %d fitted by the "
          "area average: %d of %d values a level off), %d without a file"
          % (t["composed"], t["composed_centre"], t["composed_tile"], t["composed_user"], t["averaged"],
             t["averaged_one_off"], t["averaged_values"], t["no_file"]))
    print("    by a lone call:      %d for the pixels of a fit that enlarges (size by the composer), "
          "%d with an image had only through the module" % (t["size_and_lone"], t["lone_only"]))
    print("  mismatches:            %d" % t["mismatches"])
    print("  boxes:                 %d for a field, %d colour dialogs (answered OK), %d others"
          % (t["field_boxes"], t["colour_dialogs"], t["other_boxes"]))
    print("  crashes:               %d" % crashes)
    print("  hangs:                 %d (%d with the process stopped altogether)" % (hangs, stalls))
    print("  sessions that left something: %d (run again to tell a leak from a cache: %d)"
          % (t["leaks"], t["replayed"]))
    print("  failing sessions:      %d kept under %s" % (sum(s.failed() for s in shares),
                                                         " and ".join(str(s.out) for s in shares)))
    for s in shares:
        failures = sorted((s.out / "failures").glob("*.txt")) if (s.out / "failures").exists() else []
        for path in failures[:50]:
            last = [line for line in path.read_text(errors="replace").splitlines() if line.startswith("# failed")]
            print("    %s: %s" % (path.relative_to(OUT), last[-1][len("# failed: "):] if last else ""))
    print("  replay one with: scripts/monkey --replay build/monkey/failures/NAME.txt")


def main():
    if sys.argv[1:2] == ["--check"]:
        parse(sys.argv[2:])
        return
    mode, value = parse(sys.argv[1:])
    if mode == "replay":
        replay(value)
    OUT.mkdir(parents=True, exist_ok=True)
    make_images()
    ordinary, unprivileged, not_run = split_seconds(value)
    seed = int(time.time()) % 100000 * 1000
    shares = [Share("as this user", OUT)]
    saved = desktop_settings()
    start = time.time()
    try:
        seed = shares[0].run(ordinary, seed)
    finally:
        put_back_desktop(saved)
    if unprivileged:
        user = Unprivileged()
        made = user.prepare()
        if made > 1:
            print("monkey: the prefix of %s made in %d s" % (UNPRIVILEGED_USER, made))
        shares.append(Share("as %s, Windows directory read-only" % UNPRIVILEGED_USER, UNPRIVILEGED_OUT, user))
        with user:
            shares[1].run(unprivileged, seed)
    report(shares, time.time() - start, not_run)
    sys.exit(1 if sum(s.failed() for s in shares) else 0)


if __name__ == "__main__":
    main()
