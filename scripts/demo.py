#!/usr/bin/python3
"""The main job after the build: the sample image made the wallpaper through wphost, in
tile mode with "Fit in window" and both flips, on a 1024 x 768 Wine virtual desktop of a
private Xvfb screen; the desktop is saved as a PNG and its path printed.

    demo.py BUILD_DIR
"""

import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import wpdesk  # noqa: E402

ARGS = ["--mode", "tile", "--fit", "--flip", "hv", "--name", "wpdemo.bmp", "--answer-boxes"]


def main():
    build = Path(sys.argv[1]).resolve()
    out = build / "demo"
    subprocess.run(["/usr/bin/python3", str(wpdesk.TOP / "tests/fixtures/make_sample.py"), str(out)],
                   check=True, stdout=subprocess.DEVNULL)
    sample = out / "sample.bmp"

    with wpdesk.Desktop(name="wpdemo", size=(1024, 768), build=build) as desk:
        saved = desk.settings()
        try:
            before = desk.settle(quiet=0.5)
            print("$ wphost apply %s %s" % (wpdesk.win_path(sample), " ".join(ARGS)))
            run = desk.run("wphost.exe", "apply", wpdesk.win_path(sample), *ARGS)
            sys.stdout.write(run.stdout)
            sys.stderr.write(run.stderr)
            if run.returncode != 0:
                print("demo: wphost ended with status %d" % run.returncode)
                return 1
            report = wpdesk.parse_report(run.stdout)
            wallpaper = wpdesk.written_file(report)
            if not wallpaper:
                print("demo: wphost wrote no wallpaper file")
                return 1
            # What the desktop must show: the file it was given, tiled from (0, 0).
            with wpdesk.Image.open(wpdesk.unix_path(wallpaper, desk.prefix)) as tile:
                expected = wpdesk.tiled(tile, desk.size)
            shown, image = desk.wait_for(lambda im: wpdesk.same(im, expected), timeout=20)
            png = out / "desktop.png"
            image.save(png)
        finally:
            desk.restore(saved)

    print()
    if not shown:
        print("demo: the desktop does not show the wallpaper file tiled (%s)"
              % wpdesk.first_difference(image, expected))
        print("desktop saved as %s" % png)
        return 1
    if wpdesk.same(image, before):
        print("demo: the desktop did not change")
        return 1
    print("The desktop shows %s tiled from (0, 0)." % wallpaper)
    print("Desktop screenshot: %s" % png)
    return 0


if __name__ == "__main__":
    sys.exit(main())
