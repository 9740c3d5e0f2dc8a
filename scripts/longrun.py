"""What the long runs (scripts/fuzz, scripts/monkey) share: their SECONDS argument, the
built programs run under Wine with the project's prefix and a time limit, the share of a
run made as a user who may not write into the Windows directory, the counts a run leaves
in its stats.txt, and the desktop settings that a run puts back at the end.

Standard library only: the scripts check their arguments with it before setup has
installed anything."""

import os
import pwd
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
# The exit statuses of fuzz_setwallpaper and monkey_dialogs; EXIT_FRESH: the run ended
# for a fresh process to go on, before its address space ran low.
EXIT_DONE, EXIT_USAGE, EXIT_SETUP, EXIT_FRESH, EXIT_HANG, EXIT_CRASH = 0, 64, 65, 96, 97, 98
# The user of the unprivileged share, and the part of SECONDS it gets.
UNPRIVILEGED_USER = "nobody"
UNPRIVILEGED_SHARE = 0.25
SETPRIV = "/usr/bin/setpriv"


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


def wine_with_limit(seconds, *args, user=None):
    """Runs a program under Wine (as the Unprivileged user, when given); its exit status,
    or None when it outlived the limit and was killed with everything it started."""
    cmd, env = [str(WINE_RUN), "--prefix=%s" % PREFIX] + [str(a) for a in args], None
    if user:
        cmd, env = user.command([str(WINE_RUN), "--prefix=%s" % user.prefix] + [str(a) for a in args]), user.env()
    proc = subprocess.Popen(cmd, env=env, start_new_session=True)
    try:
        return proc.wait(timeout=seconds)
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.wait()
        return None


def split_seconds(seconds):
    """SECONDS as (the ordinary share, the unprivileged share, why that share is not run
    or None)."""
    why_not = Unprivileged.why_not()
    if why_not:
        return seconds, 0, why_not
    share = max(1, int(seconds * UNPRIVILEGED_SHARE))
    return seconds - share, share, None


class Unprivileged:
    """The share of a long run made as a user without the right to write into the Windows
    directory, as a host runs on current Windows without elevation: the program runs as
    UNPRIVILEGED_USER (setpriv), with a Wine prefix and a home folder of that user's own
    under BUILD/unprivileged/, and the prefix's C:\\windows read-only while the share
    runs (Wine honours file modes for a user who is not root), so that the module writes
    into its per-user folder. Folders that the user writes come from writable()."""

    ROOT = BUILD / "unprivileged"

    def __init__(self):
        self.account = pwd.getpwnam(UNPRIVILEGED_USER)
        self.prefix = self.ROOT / "prefix"
        self.home = self.ROOT / "home"

    @staticmethod
    def why_not():
        """None when the share can run here, else why not."""
        if os.geteuid() != 0:
            return "switching users needs root"
        try:
            pwd.getpwnam(UNPRIVILEGED_USER)
        except KeyError:
            return "there is no user %s" % UNPRIVILEGED_USER
        if not os.path.exists(SETPRIV):
            return "%s is missing" % SETPRIV
        return None

    def command(self, cmd):
        return [SETPRIV, "--reuid=%d" % self.account.pw_uid, "--regid=%d" % self.account.pw_gid,
                "--clear-groups", "--"] + cmd

    def env(self):
        env = dict(os.environ, HOME=str(self.home), USER=UNPRIVILEGED_USER, LOGNAME=UNPRIVILEGED_USER,
                   WP_WINEPREFIX=str(self.prefix))
        env.pop("XDG_RUNTIME_DIR", None)
        return env

    def writable(self, path):
        """PATH, made when missing, owned by the user with everything in it."""
        path = Path(path)
        path.mkdir(parents=True, exist_ok=True)
        for folder, dirs, files in os.walk(path):
            for name in [folder] + [os.path.join(folder, n) for n in dirs + files]:
                os.chown(name, self.account.pw_uid, self.account.pw_gid)
        return path

    def prepare(self):
        """Makes the prefix on first use (as the user, while its Windows directory may be
        written); the seconds it took."""
        start = time.time()
        self.writable(self.ROOT)
        self.writable(self.home)
        if not (self.prefix / "system.reg").exists():
            subprocess.run(self.command([str(WINE_RUN), "--prefix=%s" % self.prefix, "cmd", "/c", "exit"]),
                           env=self.env(), capture_output=True, timeout=600)
        return time.time() - start

    def windows_dir(self):
        return self.prefix / "drive_c" / "windows"

    def __enter__(self):
        os.chmod(self.windows_dir(), 0o555)
        return self

    def __exit__(self, *exc):
        os.chmod(self.windows_dir(), 0o755)
        # No program of the user's outlives the share.
        env = dict(self.env(), WINEPREFIX=str(self.prefix))
        subprocess.run(self.command(["wineserver", "-k"]), env=env, capture_output=True)
        subprocess.run(self.command(["wineserver", "-w"]), env=env, capture_output=True, timeout=60)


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
    """The wallpaper, tiling and style in force, as deskrun set takes them back: the
    tiling and the style first, since the desktop reads them when the wallpaper is set."""
    run = wine(DESKRUN, "get", capture_output=True, text=True)
    items = [line for line in run.stdout.splitlines()
             if line.lstrip("-").split("=", 1)[0] in ("TileWallPaper", "WallpaperStyle", "WallPaper")]
    return sorted(items, key=lambda item: "WallPaper" in item.split("=", 1)[0])


def put_back_desktop(settings):
    wine(DESKRUN, "set", *settings, capture_output=True)
