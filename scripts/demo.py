#!/usr/bin/python3
"""The main job after the build: the sample image made the wallpaper through wphost, in
tile mode with "Fit in window" and both flips, on a 1024 x 768 Wine virtual desktop of a
private Xvfb screen; the desktop is saved as a PNG and its path printed. Then the modal
Wallpaper dialog is opened on the same sample and settings, captured once its preview is
painted, and its preview compared with the desktop scaled down; last the embedded panel
is opened in wphost's host window and captured.

    demo.py BUILD_DIR
"""

import argparse
import subprocess
import sys
from pathlib import Path

EXIT_USAGE = 64


class Arguments(argparse.ArgumentParser):
    """A parser whose complaints are one line and exit status 64, as the scripts' are."""

    def error(self, message):
        print("demo.py: %s (demo.py --help says what it takes)" % message, file=sys.stderr)
        sys.exit(EXIT_USAGE)


def parse_arguments():
    parser = Arguments(
        prog="scripts/demo.py", description=__doc__.split("\n\n")[0].replace("\n", " "),
        epilog="scripts/demo installs what is missing and builds first, then runs this.")
    parser.add_argument("build", metavar="BUILD_DIR", type=Path,
                        help="a finished build (scripts/build), whose bin/ holds wphost.exe")
    args = parser.parse_args()
    if not (args.build / "bin" / "wphost.exe").is_file():
        parser.error("%s holds no bin/wphost.exe: build first (scripts/build)" % args.build)
    return args.build.resolve()


sys.path.insert(0, str(Path(__file__).resolve().parent))
import wpdesk  # noqa: E402

SETTINGS = ["--mode", "tile", "--fit", "--flip", "hv"]
ARGS = SETTINGS + ["--name", "wpdemo.bmp", "--answer-boxes"]

# The dialog draws its preview this far inside its preview placeholder (left, top, right,
# bottom), in pixels.
SCREEN_MARGINS = (18, 16, 19, 39)
# The preview resamples the sample twice and truncates its tile sizes, so its tiles drift
# by up to a pixel against the desktop scaled down in one step; measured 22.7 dB here.
PREVIEW_MIN_PSNR = 20.0


def show_desktop(desk, sample, out):
    """Applies the sample; returns (desktop image or None, message)."""
    # From a desktop without wallpaper, so that the change shows whatever ran before.
    desk.set("WallPaper=")
    before = desk.settle(quiet=0.5)
    print("$ wphost apply %s %s" % (wpdesk.win_path(sample), " ".join(ARGS)))
    run = desk.run("wphost.exe", "apply", wpdesk.win_path(sample), *ARGS)
    sys.stdout.write(run.stdout)
    sys.stderr.write(run.stderr)
    if run.returncode != 0:
        return None, "wphost ended with status %d" % run.returncode
    report = wpdesk.parse_report(run.stdout)
    wallpaper = wpdesk.written_file(report)
    if not wallpaper:
        return None, "wphost wrote no wallpaper file"
    # What the desktop must show: the file it was given, tiled from (0, 0).
    with wpdesk.Image.open(wpdesk.unix_path(wallpaper, desk.prefix)) as tile:
        expected = wpdesk.tiled(tile, desk.size)
    shown, image = desk.wait_for(lambda im: wpdesk.same(im, expected), timeout=20)
    png = out / "desktop.png"
    image.save(png)
    if not shown:
        return None, "the desktop does not show the wallpaper file tiled (%s); saved as %s" % (
            wpdesk.first_difference(image, expected), png)
    if wpdesk.same(image, before):
        return None, "the desktop did not change"
    print("The desktop shows %s tiled from (0, 0)." % wallpaper)
    print("Desktop screenshot: %s" % png)
    return image, ""


class Program:
    """A wphost command started on the desktop, with the status file it writes once its
    window shows; ended by a key (or killed) when the block is left."""

    def __init__(self, desk, args, keys):
        self.desk = desk
        self.keys = keys
        self.status = desk.workdir / ("status-%s.txt" % args[0])
        print()
        print("$ wphost " + " ".join(args))
        self.proc = desk.start_program("wphost.exe", *args, "--status", wpdesk.win_path(self.status))
        self.stdout = self.stderr = ""

    def __enter__(self):
        return self

    def where(self):
        return wpdesk.read_status(self.status)

    def end(self):
        self.desk.keys(self.keys)
        self.stdout, self.stderr = self.proc.communicate(timeout=30)

    def __exit__(self, *exc):
        if self.proc.poll() is None:
            self.proc.kill()
            self.stdout, self.stderr = self.proc.communicate()
        sys.stdout.write(self.stdout)
        sys.stderr.write(self.stderr)


def show_dialog(desk, sample, out, desktop):
    """Opens the dialog with the same settings, captures it and compares its preview with
    the desktop scaled down; Escape closes it. Returns a message, "" when all is well."""
    args = ["dialog", wpdesk.win_path(sample)] + SETTINGS + ["--name", "wpdemo.bmp"]
    with Program(desk, args, "Escape") as program:
        where = program.where()
        if not where:
            return "the dialog did not show"
        left, top = where["dialog client origin"]
        p = where["preview placeholder"]
        area = (left + p[0] + SCREEN_MARGINS[0], top + p[1] + SCREEN_MARGINS[1],
                left + p[2] - SCREEN_MARGINS[2], top + p[3] - SCREEN_MARGINS[3])
        size = (area[2] - area[0], area[3] - area[1])
        expected = wpdesk.resized(desktop, size, desk.workdir)
        # Painting is asynchronous: wait until the screen area holds the preview.
        desk.wait_for(lambda im: wpdesk.psnr(im.crop(area), expected) >= PREVIEW_MIN_PSNR, timeout=15)
        capture = desk.settle(quiet=0.5)
        png = out / "dialog.png"
        capture.crop(tuple(where["dialog window"])).save(png)
        psnr = wpdesk.psnr(capture.crop(area), expected)
        print("Dialog screenshot: %s" % png)
        print("The dialog's preview (%d x %d at %d, %d) against the desktop scaled down by "
              "ImageMagick: %.1f dB (at least %.0f wanted)." % (size + area[:2] + (psnr, PREVIEW_MIN_PSNR)))
        program.end()
    if psnr < PREVIEW_MIN_PSNR:
        return "the dialog's preview does not match the desktop"
    if program.proc.returncode != 1:  # the result 0: cancelled
        return "wphost dialog ended with status %d, not cancelled" % program.proc.returncode
    return ""


def show_panel(desk, sample, out):
    """Opens wphost's panel host on the sample with the same settings, captures it once
    painted, and closes it with its Ctrl+Q. Returns a message, "" when all is well."""
    args = ["panel", wpdesk.win_path(sample)] + SETTINGS + ["--name", "wpdemo.bmp"]
    with Program(desk, args, "ctrl+q") as program:
        where = program.where()
        if not where:
            return "the panel did not show"
        capture = desk.settle(quiet=0.5)
        png = out / "panel.png"
        capture.crop(tuple(where["host window"])).save(png)
        print("Panel screenshot: %s" % png)
        program.end()
    if program.proc.returncode != 0:
        return "wphost panel ended with status %d" % program.proc.returncode
    if "live buffers: 0 before the panel, 0 after" not in program.stdout:
        return "the panel left buffers behind"
    return ""


def main():
    build = parse_arguments()
    out = build / "demo"
    subprocess.run(["/usr/bin/python3", str(wpdesk.TOP / "tests/fixtures/make_sample.py"), str(out)],
                   check=True, stdout=subprocess.DEVNULL)
    sample = out / "sample.bmp"

    with wpdesk.Desktop(name="wpdemo", size=(1024, 768), build=build) as desk:
        saved = desk.settings()
        try:
            desktop, problem = show_desktop(desk, sample, out)
            if not problem:
                problem = show_dialog(desk, sample, out, desktop)
            if not problem:
                problem = show_panel(desk, sample, out)
        finally:
            desk.restore(saved)

    print()
    if problem:
        print("demo: " + problem)
        return 1
    print("Done: the wallpaper is on the desktop, and the dialog and the panel preview it.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
