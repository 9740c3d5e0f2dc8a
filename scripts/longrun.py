"""What the long runs (scripts/fuzz, scripts/monkey) share: their SECONDS argument, the
built programs run under Wine with the project's prefix and a time limit, the counts a
run leaves in its stats.txt, and the desktop settings that a run puts back at the end.

Standard library only: the scripts check their arguments with it before setup has
installed anything."""

import os
import signal
import subprocess
import sys
import time
from pathlib import Path

TOP = Path(__file__).resolve().parent.parent
BUILD = Path(os.environ.get("WP_BUILD") or TOP / "build")
PREFIX = Path(os.environ.get("WP_WINEPREFIX") or BUILD / "wineprefix")
# With WP_WINEARCH=win32, wine-run's 32-bit prefix beside it (as wpdesk.wine_prefix says).
if os.environ.get("WP_WINEARCH") == "win32" and not PREFIX.name.endswith("-win32"):
    PREFIX = PREFIX.with_name(PREFIX.name + "-win32")
WINE_RUN = TOP / "scripts" / "wine-run"
DESKRUN = BUILD / "bin" / "deskrun.exe"
# The exit statuses of fuzz_setwallpaper and monkey_dialogs.
EXIT_DONE, EXIT_USAGE, EXIT_SETUP, EXIT_HANG, EXIT_CRASH = 0, 64, 65, 97, 98


def parse_seconds(args, fail):
    """The one optional SECONDS argument (default 600); fail(reason) for anything else."""
    if len(args) > 1:
        fail("one argument at most, the seconds to run")
    if not args:
        return 600
    if not args[0].isdigit() or int(args[0]) <= 0:
        fail("SECONDS must be a whole number above 0, not %r" % args[0])
    return int(args[0])


def win_path(path):
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


def wine(*args, **kwargs):
    return subprocess.run([str(WINE_RUN), "--prefix=%s" % PREFIX] + [str(a) for a in args], **kwargs)


def wine_with_limit(seconds, *args):
    """Runs a program under Wine; its exit status, or None when it outlived the limit and
    was killed with everything it started."""
    proc = subprocess.Popen([str(WINE_RUN), "--prefix=%s" % PREFIX] + [str(a) for a in args],
                            start_new_session=True)
    try:
        return proc.wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.wait()
        return None


def runs_left(seconds, start, stats_path):
    """Before each run of a long run's program, the whole seconds left of SECONDS counted
    from START, as long as any are left. The stats file goes before each run, so that what
    the caller reads after it is that run's own."""
    while True:
        left = int(seconds - (time.time() - start))
        if left <= 0:
            return
        stats_path.unlink(missing_ok=True)
        yield left


def exit_unless_started(status, script, program):
    """Ends SCRIPT with status 1 when PROGRAM refused its command line or could not set up."""
    if status in (EXIT_USAGE, EXIT_SETUP):
        print("%s: %s could not start (status %d)" % (script, program, status), file=sys.stderr)
        sys.exit(1)


def read_stats(path, other_line=None):
    """The KEY=VALUE lines of a run's stats file (whole numbers as int), {} when the run
    left none; other_line(line), when given, sees every line first and returns True for
    the lines it takes itself."""
    stats = {}
    if path.exists():
        for line in path.read_text().splitlines():
            if other_line and other_line(line):
                continue
            key, _, value = line.partition("=")
            stats[key] = int(value) if value.lstrip("-").isdigit() else value
    return stats


def desktop_settings():
    """The wallpaper and tiling in force, as deskrun set takes them back."""
    run = wine(DESKRUN, "get", capture_output=True, text=True)
    items = [line for line in run.stdout.splitlines()
             if line.lstrip("-").split("=", 1)[0] in ("TileWallPaper", "WallPaper")]
    return sorted(items, key=lambda item: "Tile" not in item)


def put_back_desktop(settings):
    wine(DESKRUN, "set", *settings, capture_output=True)
