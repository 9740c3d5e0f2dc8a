"""Shared set-up of the end-to-end tests: one Wine virtual desktop per test file, the
sample images, wphost runs and expectations built with ImageMagick."""

import contextlib
import fnmatch
import os
import pwd
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

TOP = Path(os.environ.get("WP_SOURCE_DIR") or Path(__file__).resolve().parents[2])
sys.path.insert(0, str(TOP / "scripts"))
import wpdesk  # noqa: E402
from wpdesk import Image, same, psnr, first_difference  # noqa: E402,F401

CONVERT = "/usr/bin/convert"
SIZE = (1024, 768)
NAME = "e2e.bmp"
# The file library's temporaries: its writer's own "~qfw" names and the "qf~" ones of an
# earlier writer, as tests/unit/support/temp_files.h lists them for the Windows side.
WRITER_TEMPORARIES = ("~qfw*.tmp", "qf~*.tmp")


class Session:
    """The desktop, its saved settings and a scratch folder, for one test file."""

    desk = None
    saved = None
    tmp = None
    own = None
    temporary_prefix = False
    background = None
    window_text = None

    @classmethod
    def open(cls, name, user=None, lang=None):
        """user: Wine runs as this Unix user, with a prefix and a home folder of the
        user's own in a temporary folder (made here, gone at close); lang: its locale."""
        cls.tmp = Path(tempfile.mkdtemp(prefix="wp-e2e-"))
        subprocess.run(["/usr/bin/python3", str(TOP / "tests/fixtures/make_sample.py"), str(cls.tmp)],
                       check=True, stdout=subprocess.DEVNULL)
        if user:
            # The user reads the sample images; the prefix and the home are the user's.
            account = pwd.getpwnam(user)
            os.chmod(cls.tmp, 0o755)
            cls.own = cls.tmp / "own"
            (cls.own / "home").mkdir(parents=True)
            for path in (cls.own, cls.own / "home"):
                os.chown(path, account.pw_uid, account.pw_gid)
            cls.desk = wpdesk.Desktop(name=name, size=SIZE, prefix=cls.own / "prefix", own_prefix=True,
                                      user=user, home=cls.own / "home", lang=lang)
            # The first program makes the prefix.
            cls.desk.start(timeout=300)
        else:
            # Both sets' e2e prefix, beside the tests' own.
            prefix = wpdesk.shared_prefix("-e2e")
            cls.desk = wpdesk.Desktop(name=name, size=SIZE, prefix=prefix, own_prefix=True, lang=lang).start()
        cls.temporary_prefix = bool(user)
        cls.saved = cls.desk.settings()
        # A known start: no wallpaper, no pattern. The desktop paints the colour it had when
        # it started, which is the one GetSysColor gives the module.
        cls.desk.set("TileWallPaper=0", "Pattern=(None)", "WallPaper=")
        cls.background = rgb(cls.saved["Background"])
        cls.window_text = rgb(cls.saved["WindowText"])
        cls.windows_files = set(windows_file("").iterdir())

    @classmethod
    def close(cls):
        try:
            if cls.desk and not cls.temporary_prefix:
                cls.desk.restore(cls.saved)
                # The wallpapers written here go again; the desktop no longer names them.
                for path in set(windows_file("").iterdir()) - cls.windows_files:
                    if path.suffix.lower() == ".bmp" and path.is_file():
                        path.unlink()
        finally:
            if cls.desk:
                cls.desk.stop()
            if cls.tmp:
                shutil.rmtree(cls.tmp, ignore_errors=True)


def rgb(text):
    return tuple(int(v) for v in text.split())


def sample(name="sample.bmp"):
    return Session.tmp / name


def wphost(*args):
    """Runs wphost on the desktop; returns (exit status, report, full output)."""
    run = Session.desk.run("wphost.exe", *[str(a) for a in args])
    return run.returncode, wpdesk.parse_report(run.stdout), run.stdout + run.stderr


def apply(image, *args, name=NAME):
    return wphost("apply", wpdesk.win_path(image), "--name", name, "--answer-boxes", *args)


def windows_file(name):
    return Session.desk.prefix / "drive_c" / "windows" / name


def writer_temporaries(folder):
    """The names of the file library's temporaries in folder, sorted; matched without
    regard to case, as Windows matches names."""
    return sorted(p.name for p in Path(folder).iterdir()
                  if any(fnmatch.fnmatch(p.name.lower(), pattern) for pattern in WRITER_TEMPORARIES))


def magick(*args):
    """ImageMagick's convert, with its result read back as an RGB image."""
    out = Session.tmp / "magick.png"
    subprocess.run([CONVERT, *[str(a) for a in args], "png24:" + str(out)], check=True)
    with Image.open(out) as im:
        return im.convert("RGB")


def colour(c):
    return "rgb(%d,%d,%d)" % c


def bmp_header(path):
    """(width, height, bits per pixel, bottom-up) from a BMP's info header."""
    with open(path, "rb") as f:
        head = f.read(54)
    width, height = struct.unpack_from("<ii", head, 18)
    bits = struct.unpack_from("<H", head, 28)[0]
    return width, abs(height), bits, height > 0


def open_rgb(path):
    with Image.open(path) as im:
        return im.convert("RGB")


class DesktopTest(unittest.TestCase):
    """Assertions about wphost runs and what the desktop shows."""

    maxDiff = None

    def assertApplied(self, status, report, output):
        self.assertEqual(status, 0, output)
        self.assertTrue(report.get("result", "").startswith("1 "), output)
        self.assertEqual(report["error record"], [], output)
        self.assertEqual(report["message box"], [], output)
        # The call leaves no buffer of its own behind.
        counts = report.get("live buffers", "")
        before, _, after = counts.partition(" before the call, ")
        self.assertEqual(before, after.replace(" after", ""), output)

    def assertDesktopShows(self, expected, label):
        shown, image = Session.desk.wait_for(lambda im: same(im, expected), timeout=20)
        if not shown:
            keep = wpdesk.build_dir() / "e2e-failures"
            keep.mkdir(parents=True, exist_ok=True)
            image.save(keep / (label + "-desktop.png"))
            expected.save(keep / (label + "-expected.png"))
            self.fail("%s: the desktop %s (saved in %s)" % (label, first_difference(image, expected), keep))

    def assertExactly(self, actual, expected, label):
        self.assertTrue(same(actual, expected), "%s: %s" % (label, first_difference(actual, expected)))

    @contextlib.contextmanager
    def panelHost(self, name, *args):
        """wphost panel ARGS on the desktop, its status in NAME-status.txt: yields the
        process and the panel window's rectangle once the panel shows; a wphost still
        running when the block is left is killed."""
        status_file = Session.tmp / (name + "-status.txt")
        proc = Session.desk.start_program("wphost.exe", "panel", *args, "--status", wpdesk.win_path(status_file))
        try:
            where = wpdesk.read_status(status_file)
            self.assertIsNotNone(where, "the panel did not show")
            yield proc, tuple(where["panel window"])
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.communicate()
