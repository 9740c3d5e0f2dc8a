"""A Wine virtual desktop on a private Xvfb screen, for the demo and the end-to-end tests.

What Wine 8 does here, measured with deskrun (host/wphost/deskrun.cpp) setting hand-written
bottom-up BMPs as wallpaper:

- The wallpaper is painted only inside a virtual desktop (wine explorer /desktop=NAME,WxH
  PROGRAM) and only for programs running on that desktop; the desktop closes when its last
  program exits. A second "explorer /desktop=NAME" joining a running desktop returns at
  once, without the program's output or exit status, so programs are started there with
  "deskrun on NAME ..." (STARTUPINFO.lpDesktop) and a "deskrun hold" keeps the desktop open.
- Without a window manager the desktop window "NAME - Wine desktop" is mapped at (0, 0) of
  the screen, with no frame: its client area is the W x H window itself. We still look up
  its position with xwininfo and crop to it, so a frame or offset would not shift captures.
- "TileWallPaper" "1": the BMP is repeated from (0, 0), the last copies cut at the right
  and bottom edges. "0": the BMP is centred at ((W - w) / 2, (H - h) / 2), rounded down;
  one larger than the desktop is drawn from (0, 0) and cut at the right and bottom.
- Where the wallpaper leaves the desktop uncovered, the desktop colour shows, with the
  "Pattern" painted on it, set bits in black, the pattern starting at (0, 0). The desktop
  reads "Pattern" again only when the wallpaper is set; a missing value keeps the pattern
  it had, "(None)" (or eight zeros) removes it.
- The desktop colour is read when the desktop starts: SetSysColors from another process
  changes what new processes get from GetSysColor, not the colour the desktop paints.
- Pixels come through unchanged on a 24-bit screen: captures compare exactly.

The e2e tests own their screen (a private Xvfb even when DISPLAY is set), so that windows
of other tests running at the same time never lie on top of the desktop being captured,
and their own Wine prefix: a prefix holds one set of display settings, which every screen
that its programs run on would rewrite under the other tests.
"""

import math
import os
import pwd
import shutil
import subprocess
import tempfile
import time
from pathlib import Path

from PIL import Image, ImageChops, ImageStat

TOP = Path(__file__).resolve().parent.parent
IMPORT = "/usr/bin/import"
XWININFO = "/usr/bin/xwininfo"
XDOTOOL = "/usr/bin/xdotool"
CONVERT = "/usr/bin/convert"
SETPRIV = "/usr/bin/setpriv"


def win_path(path):
    """A Unix path as Wine's Z: drive sees it."""
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


def unix_path(path, prefix):
    """A Windows path of the prefix (C: its drive_c, Z: the Unix root) as a Unix path."""
    drive, rest = path[:2].upper(), path[2:].replace("\\", "/").lstrip("/")
    if drive == "Z:":
        return Path("/") / rest
    if drive == "C:":
        return Path(prefix) / "drive_c" / rest
    raise ValueError("not a path of the prefix: " + path)


def tiled(tile, size):
    """TILE repeated from (0, 0) over an image of SIZE, cut at the right and bottom."""
    out = Image.new("RGB", size)
    for y in range(0, size[1], tile.size[1]):
        for x in range(0, size[0], tile.size[0]):
            out.paste(tile.convert("RGB"), (x, y))
    return out


def build_dir():
    return Path(os.environ.get("WP_BINARY_DIR") or os.environ.get("WP_BUILD") or TOP / "build")


def wine_prefix(path):
    """The prefix that scripts/wine-run makes of PATH: PATH itself, a 64-bit prefix, or with
    WP_WINEARCH=win32 the 32-bit one beside it, PATH followed by -win32."""
    path = Path(path)
    if os.environ.get("WP_WINEARCH") == "win32" and not path.name.endswith("-win32"):
        return path.with_name(path.name + "-win32")
    return path


def shared_prefix(suffix=""):
    """The build's prefix (WP_WINEPREFIX, else BUILD/wineprefix), both sets' one, its name
    followed by SUFFIX, as wine-run makes it."""
    base = Path(os.environ.get("WP_WINEPREFIX") or build_dir() / "wineprefix")
    return wine_prefix(base.with_name(base.name + suffix))


class Screen:
    """A private Xvfb; DISPLAY for the programs we start."""

    def __init__(self, size="1024x768"):
        self.size = size
        self.proc = None
        self.display = None

    def start(self):
        read_fd, write_fd = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", self.size + "x24",
             "-nolisten", "tcp"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        # -displayfd picks a free display number itself, so parallel runs never collide.
        with os.fdopen(read_fd) as f:
            number = f.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number
        return self

    def stop(self):
        if self.proc:
            self.proc.terminate()
            self.proc.wait(10)
            self.proc = None


class Desktop:
    """A Wine virtual desktop named NAME, kept open by deskrun hold until stop()."""

    def __init__(self, name="wpdesk", size=(1024, 768), build=None, prefix=None, own_prefix=False,
                 user=None, home=None, lang=None):
        """own_prefix: the prefix serves this desktop alone; stop() ends its Wine server,
        so that no program of it outlives the screen. user: every Windows program runs as
        this Unix user (setpriv; the caller is root), with HOME home; the prefix must be
        the user's. lang: the locale Wine runs with (LANG)."""
        self.name = name
        self.size = size
        self.build = Path(build) if build else build_dir()
        self.prefix = wine_prefix(prefix or os.environ.get("WP_WINEPREFIX") or self.build / "wineprefix")
        self.bin = self.build / "bin"
        self.screen = None
        self.keeper = None
        self.workdir = Path(tempfile.mkdtemp(prefix="wpdesk-"))
        self.stop_file = self.workdir / "stop"
        self.origin = (0, 0)
        self.own_prefix = own_prefix
        self.user = user
        self.home = home
        self.lang = lang
        if user:
            # The keeper, running as the user, looks for its stop file here.
            os.chmod(self.workdir, 0o755)

    # Programs -------------------------------------------------------------------------

    def env(self):
        env = dict(os.environ)
        env["DISPLAY"] = self.screen.display
        env["WP_WINEPREFIX"] = str(self.prefix)
        if self.user:
            env.update(HOME=str(self.home), USER=self.user, LOGNAME=self.user)
            env.pop("XDG_RUNTIME_DIR", None)
        if self.lang:
            env["LANG"] = self.lang
            env.pop("LC_ALL", None)
        return env

    def command(self, cmd):
        """CMD as the desktop's user runs it."""
        if not self.user:
            return cmd
        account = pwd.getpwnam(self.user)
        return [SETPRIV, "--reuid=%d" % account.pw_uid, "--regid=%d" % account.pw_gid,
                "--clear-groups", "--"] + cmd

    def wine(self, *args, timeout=120):
        """Runs a Windows program through scripts/wine-run (default desktop, our screen)."""
        cmd = [str(TOP / "scripts" / "wine-run"), "--prefix=" + str(self.prefix)] + [str(a) for a in args]
        return subprocess.run(self.command(cmd), env=self.env(), capture_output=True, text=True,
                              timeout=timeout)

    def run(self, program, *args, timeout=120):
        """Runs bin/PROGRAM on this desktop; returns the CompletedProcess (its own status)."""
        return self.wine(self.bin / "deskrun.exe", "on", self.name, win_path(self.bin / program),
                         *args, timeout=timeout)

    def start_program(self, program, *args):
        """Starts bin/PROGRAM on this desktop and returns at once with its Popen; its
        output (text) arrives when it ends."""
        cmd = [str(TOP / "scripts" / "wine-run"), "--prefix=" + str(self.prefix),
               str(self.bin / "deskrun.exe"), "on", self.name, win_path(self.bin / program)]
        return subprocess.Popen(self.command(cmd + [str(a) for a in args]), env=self.env(), text=True,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def keys(self, *keys):
        """Presses keys on this screen as a person would (xdotool names: Return, Escape)."""
        subprocess.run([XDOTOOL, "key", "--delay", "50"] + list(keys), env=self.env(), check=True)

    def click(self, x, y):
        """Clicks the left button at (x, y) of the screen, once the pointer is there."""
        subprocess.run([XDOTOOL, "mousemove", "--sync", str(x), str(y)], env=self.env(), check=True)
        subprocess.run([XDOTOOL, "click", "1"], env=self.env(), check=True)

    def settings(self):
        """The desktop settings as deskrun get prints them: {KEY: VALUE or None}."""
        out = self.run("deskrun.exe", "get")
        if out.returncode != 0:
            raise RuntimeError("deskrun get failed: " + out.stderr)
        values = {}
        for line in out.stdout.splitlines():
            if line.startswith("-"):
                values[line[1:]] = None
            elif "=" in line:
                key, value = line.split("=", 1)
                values[key] = value
        return values

    def set(self, *items):
        out = self.run("deskrun.exe", "set", *items)
        if out.returncode != 0:
            raise RuntimeError("deskrun set failed: " + out.stderr)

    def restore(self, saved):
        """Puts back what settings() returned. The tiling and the pattern go first: the
        desktop reads them when the wallpaper is set, which comes last."""
        items = []
        for key in ("TileWallPaper", "WallpaperStyle", "Pattern", "Background", "WindowText"):
            if key not in saved:
                continue
            if saved[key] is not None:
                items.append("%s=%s" % (key, saved[key]))
            elif key == "Pattern":
                items.append("Pattern=(None)")  # a deleted value would keep the pattern shown
            else:
                items.append("-" + key)
        items.append("WallPaper=%s" % (saved.get("WallPaper") or ""))
        items += ["-" + key for key in ("WallPaper", "Pattern") if key in saved and saved[key] is None]
        self.set(*items)

    # Lifecycle ------------------------------------------------------------------------

    def start(self, timeout=60):
        # A screen of the desktop's size: Wine keeps one set of display settings per
        # prefix, which a desktop started on a screen of another size would change.
        self.screen = Screen("%dx%d" % self.size).start()
        with open(self.workdir / "keeper.log", "w") as log:
            self.keeper = subprocess.Popen(
                self.command([str(TOP / "scripts" / "wine-run"), "--prefix=" + str(self.prefix), "explorer",
                              "/desktop=%s,%dx%d" % (self.name, *self.size),
                              win_path(self.bin / "deskrun.exe"), "hold", win_path(self.stop_file), "600"]),
                env=self.env(), stdout=log, stderr=subprocess.STDOUT)
        deadline = time.time() + timeout
        while time.time() < deadline:
            if self.keeper.poll() is not None:
                raise RuntimeError("the desktop closed at once: " + (self.workdir / "keeper.log").read_text())
            geometry = self._window_geometry()
            if geometry:
                self.origin = geometry[:2]
                if geometry[2:] != self.size:
                    raise RuntimeError("desktop window is %dx%d" % geometry[2:])
                return self
            time.sleep(0.2)
        raise RuntimeError("the desktop window did not appear")

    def stop(self):
        if self.keeper:
            self.stop_file.touch()
            try:
                self.keeper.wait(30)
            except subprocess.TimeoutExpired:
                self.keeper.kill()
                self.keeper.wait()
            self.keeper = None
        if self.own_prefix:
            env = dict(self.env() if self.screen else os.environ, WINEPREFIX=str(self.prefix))
            subprocess.run(self.command(["wineserver", "-k"]), env=env, capture_output=True)
            subprocess.run(self.command(["wineserver", "-w"]), env=env, capture_output=True, timeout=30)
        if self.screen:
            self.screen.stop()
            self.screen = None
        shutil.rmtree(self.workdir, ignore_errors=True)

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()

    def _window_geometry(self):
        out = subprocess.run([XWININFO, "-display", self.screen.display, "-name",
                              "%s - Wine desktop" % self.name], capture_output=True, text=True)
        if out.returncode != 0:
            return None
        fields = {}
        for line in out.stdout.splitlines():
            if ":" in line:
                key, value = line.strip().split(":", 1)
                fields[key] = value.strip()
        try:
            return (int(fields["Absolute upper-left X"]), int(fields["Absolute upper-left Y"]),
                    int(fields["Width"]), int(fields["Height"]))
        except (KeyError, ValueError):
            return None

    # Capturing ------------------------------------------------------------------------

    def capture(self):
        """The desktop's client area as an RGB image."""
        png = subprocess.run([IMPORT, "-display", self.screen.display, "-window", "root", "png:-"],
                             capture_output=True, check=True).stdout
        path = self.workdir / "capture.png"
        path.write_bytes(png)
        x, y = self.origin
        with Image.open(path) as im:
            return im.convert("RGB").crop((x, y, x + self.size[0], y + self.size[1]))

    def settle(self, timeout=15, quiet=1.0):
        """The capture once it has not changed for `quiet` seconds (painting is asynchronous)."""
        last = self.capture()
        since = time.time()
        deadline = since + timeout
        while time.time() < deadline:
            time.sleep(0.2)
            now = self.capture()
            if not same(now, last):
                last, since = now, time.time()
            elif time.time() - since >= quiet:
                return now
        return last

    def wait_for(self, accept, timeout=15):
        """Polls captures until accept(image) holds; returns (held, last capture)."""
        deadline = time.time() + timeout
        while True:
            image = self.capture()
            if accept(image):
                return True, image
            if time.time() > deadline:
                return False, image
            time.sleep(0.25)


def resized(image, size, workdir):
    """IMAGE scaled to SIZE, aspect not kept, by ImageMagick (-resize WxH!): a resampling
    that none of our code does."""
    src, dst = Path(workdir) / "resize-in.png", Path(workdir) / "resize-out.png"
    image.save(src)
    subprocess.run([CONVERT, str(src), "-resize", "%dx%d!" % size, str(dst)], check=True)
    with Image.open(dst) as out:
        return out.convert("RGB")


def read_status(path, timeout=20):
    """The "key: numbers" lines of a status file that a program writes once, as soon as it
    holds them all; None when none came."""
    deadline = time.time() + timeout
    while time.time() < deadline:
        if Path(path).exists():
            lines = Path(path).read_text().splitlines()
            fields = {}
            for line in lines:
                key, sep, value = line.partition(": ")
                if sep:
                    fields[key] = [int(v) for v in value.split()]
            if fields:
                return fields
        time.sleep(0.1)
    return None


def parse_report(text):
    """wphost's "key: value" lines as a dict; error records and message boxes as lists."""
    report = {"error record": [], "message box": []}
    for line in text.splitlines():
        key, sep, value = line.partition(": ")
        if not sep:
            continue
        if key in ("error record", "message box"):
            report[key].append(value)
        else:
            report[key] = value
    return report


def written_file(report):
    """The Windows path in wphost's "file written" line, or None."""
    value = report.get("file written", "none")
    return None if value == "none" else value.split(" (", 1)[0]


# Comparisons ----------------------------------------------------------------------------

def same(a, b):
    return a.size == b.size and ImageChops.difference(a.convert("RGB"), b.convert("RGB")).getbbox() is None


def psnr(a, b):
    """Peak signal-to-noise ratio in dB over all three channels; inf when equal."""
    if a.size != b.size:
        return 0.0
    rms = ImageStat.Stat(ImageChops.difference(a.convert("RGB"), b.convert("RGB"))).rms
    mse = sum(r * r for r in rms) / len(rms)
    if mse == 0:
        return float("inf")
    return 10 * math.log10(255 * 255 / mse)


def first_difference(a, b):
    """Where two images first differ, for failure messages."""
    if a.size != b.size:
        return "sizes %s and %s" % (a.size, b.size)
    box = ImageChops.difference(a.convert("RGB"), b.convert("RGB")).getbbox()
    if box is None:
        return "no difference"
    x, y = box[:2]
    for yy in range(box[1], box[3]):
        for xx in range(box[0], box[2]):
            if a.getpixel((xx, yy)) != b.getpixel((xx, yy)):
                x, y = xx, yy
                break
        else:
            continue
        break
    return "differs in %s, first at (%d, %d): %s against %s" % (
        box, x, y, a.getpixel((x, y)), b.getpixel((x, y)))
