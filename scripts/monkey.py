"""Drives the lasting probe of the dialogs (scripts/monkey): runs monkey_dialogs under Wine
until the time is up, starting it again after a crash or a hang (its own, or a run that
stopped answering altogether), adds up the counts of every run and prints them; or
replays one saved session."""

import shutil
import subprocess
import sys
import time
from pathlib import Path

from longrun import (BUILD, EXIT_CRASH, EXIT_DONE, EXIT_HANG, EXIT_USAGE, TOP, desktop_settings,
                     exit_unless_started, parse_seconds, put_back_desktop, read_stats, runs_left, win_path,
                     wine_with_limit)

OUT = BUILD / "monkey"
IMAGES = OUT / "images"
EXIT_FAILED = 1  # monkey_dialogs: a session failed its checks
# A run whose process does not end this long after its time is up has stopped answering.
GRACE_SECONDS = 120
COUNTS = ["sessions", "dialog_sessions", "panel_sessions", "actions", "image_changes", "colour_changes",
          "ok", "cancel", "apply", "compared", "not_compared", "mismatches", "field_boxes", "colour_dialogs",
          "other_boxes",
          "leaks", "failed_sessions", "replayed", "refused_images"]
USAGE = """usage: scripts/monkey [SECONDS]        (default 600)
       scripts/monkey --replay FILE
Random real input into the module's Wallpaper dialog and its embedded panel: clicks,
keys, typing, new images by path and by buffer, system colour changes. Checks that the
window answers, that no box but a field's stays, that each OK and Apply writes what a
lone SetWallPaper call with the settings shown writes, and that nothing is left after a
session. Failing sessions are kept under build/monkey/ (failures/, crashes/, hangs/);
--replay runs one of them again."""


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


def make_images():
    """The readers' fixtures, and two larger pictures, for the sessions to show."""
    IMAGES.mkdir(parents=True, exist_ok=True)
    subprocess.run(["bash", str(TOP / "tests/unit/imageio/make_fixtures.sh"), str(IMAGES)], check=True,
                   stdout=subprocess.DEVNULL)
    if not (IMAGES / "large.png").exists():
        subprocess.run(["/usr/bin/convert", "-size", "800x600", "-seed", "5", "plasma:fractal", "-depth", "8",
                        str(IMAGES / "large.png")], check=True)
        subprocess.run(["/usr/bin/convert", "-size", "1300x300", "-seed", "6", "plasma:fractal", "-quality", "90",
                        str(IMAGES / "wide.jpg")], check=True)


def keep_current(kind, why):
    """Keeps the session that the process was in when it died."""
    folder = OUT / kind
    folder.mkdir(exist_ok=True)
    current = OUT / "current.txt"
    number = len(list(folder.glob("*.txt")))
    target = folder / ("%d.txt" % number)
    text = current.read_text(errors="replace") if current.exists() else ""
    target.write_text(text + "# %s\n" % why)
    return target


def replay(path):
    OUT.mkdir(parents=True, exist_ok=True)
    make_images()
    saved = desktop_settings()
    try:
        status = wine_with_limit(600, BUILD / "bin" / "monkey_dialogs.exe", win_path(OUT), win_path(IMAGES),
                                 "--replay", win_path(path))
    finally:
        put_back_desktop(saved)
    print("replay of %s: %s" % (path, {None: "stopped answering", EXIT_DONE: "passed", EXIT_FAILED: "failed",
                                        EXIT_HANG: "hung", EXIT_CRASH: "crashed"}.get(status, "status %s" % status)))
    sys.exit(0 if status == EXIT_DONE else 1)


def main():
    if sys.argv[1:2] == ["--check"]:
        parse(sys.argv[2:])
        return
    mode, value = parse(sys.argv[1:])
    if mode == "replay":
        replay(value)
    seconds = value
    if OUT.exists():
        for sub in ("failures", "crashes", "hangs"):
            shutil.rmtree(OUT / sub, ignore_errors=True)
    OUT.mkdir(parents=True, exist_ok=True)
    make_images()
    saved = desktop_settings()
    totals = dict.fromkeys(COUNTS, 0)
    crashes = hangs = stalls = runs = 0
    seed = int(time.time()) % 100000 * 1000
    start = time.time()
    try:
        for left in runs_left(seconds, start, OUT / "stats.txt"):
            runs += 1
            status = wine_with_limit(left + GRACE_SECONDS, BUILD / "bin" / "monkey_dialogs.exe", win_path(OUT),
                                     win_path(IMAGES), left, seed)
            stats = read_stats(OUT / "stats.txt")
            for key in COUNTS:
                totals[key] += stats.get(key, 0)
            # The sessions go on after the one that ended the run.
            seed += stats.get("sessions", 0) + 1
            if status in (EXIT_DONE, EXIT_FAILED) and stats.get("end") == "done":
                break
            exit_unless_started(status, "monkey", "monkey_dialogs")
            if status is None:
                hangs += 1
                stalls += 1
                print("stopped answering; kept as %s" % keep_current("hangs", "the process stopped answering"))
            elif status == EXIT_HANG:
                hangs += 1
                print("hang; kept as %s" % keep_current("hangs", "a window did not answer"))
            else:
                crashes += 1
                print("crash (status %s); kept as %s" % (status, keep_current("crashes", "status %s" % status)))
    finally:
        put_back_desktop(saved)
    elapsed = time.time() - start
    failures = sorted((OUT / "failures").glob("*.txt")) if (OUT / "failures").exists() else []
    print()
    print("monkey: %d s in %d run(s) of one process each" % (elapsed, runs))
    print("  sessions:              %d (%d dialog, %d panel)" % (totals["sessions"], totals["dialog_sessions"],
                                                                totals["panel_sessions"]))
    print("  actions:               %d (%.1f a second)" % (totals["actions"], totals["actions"] / max(elapsed, 1)))
    print("  image changes:         %d (images refused alone as well, no session: %d)"
          % (totals["image_changes"], totals["refused_images"]))
    print("  system colour changes: %d" % totals["colour_changes"])
    print("  OK / Cancel / Apply:   %d / %d / %d" % (totals["ok"], totals["cancel"], totals["apply"]))
    print("  compared with a lone call: %d (not compared: %d, a field keeping an unknown value)"
          % (totals["compared"], totals["not_compared"]))
    print("  mismatches:            %d" % totals["mismatches"])
    print("  boxes:                 %d for a field, %d colour dialogs (answered OK), %d others"
          % (totals["field_boxes"], totals["colour_dialogs"], totals["other_boxes"]))
    print("  crashes:               %d" % crashes)
    print("  hangs:                 %d (%d with the process stopped altogether)" % (hangs, stalls))
    print("  sessions that left something: %d (run again to tell a leak from a cache: %d)"
          % (totals["leaks"], totals["replayed"]))
    print("  failing sessions:      %d kept under %s" % (totals["failed_sessions"] + crashes + hangs, OUT))
    for path in failures[:50]:
        last = [line for line in path.read_text(errors="replace").splitlines() if line.startswith("# failed")]
        print("    %s: %s" % (path.name, last[-1][len("# failed: "):] if last else ""))
    print("  replay one with: scripts/monkey --replay build/monkey/failures/NAME.txt")
    failed = totals["failed_sessions"] + crashes + hangs
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
