"""The dialog's preview is what the desktop will show: for each case that preview_dump
opened, applied and captured, the desktop those settings make is built by the platform's
rules from the wallpaper file written, scaled down to the screen area by ImageMagick, and
compared with the captured preview.

    test_preview_desktop.py PREVIEW_DUMP.exe
"""

import os
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

TOP = Path(os.environ.get("WP_SOURCE_DIR") or Path(__file__).resolve().parents[2])
sys.path.insert(0, str(TOP / "scripts"))
import testmain  # noqa: E402
import wpdesk  # noqa: E402
from wpdesk import Image  # noqa: E402

SCREEN = (1024, 768)
CONVERT = "/usr/bin/convert"

# The preview is made from a working buffer at preview scale (one resample), then scaled
# again to the image's size at that scale, with sizes and tile sides truncated to whole
# pixels; the expectation is the full desktop scaled once. Tiles therefore drift by up to
# a pixel per tile, and edges blur differently. Measured here: colour only exact; centred
# and user-defined 31 to 40 dB; tiles 21.5 to 23 dB. The bounds keep about 3 dB of margin
# and still catch the faults that matter: tiles with the wrong flips measure 11 to 12 dB,
# an image centred where it should be placed (or placed at the wrong offset) 20 to 22 dB,
# a centred image two pixels off 27.8 dB.
MIN_PSNR = {"colour": 60.0, "tile": 19.0}
DEFAULT_MIN_PSNR = 28.0


def desktop_for(case, wallpaper, background):
    """The desktop the platform shows for a case: tiles from (0, 0), a centred image cut on
    both sides when larger than the screen, the desktop colour elsewhere."""
    desk = Image.new("RGB", SCREEN, background)
    if wallpaper is None:
        return desk
    if case["mode"] == 2:
        return wpdesk.tiled(wallpaper, SCREEN)
    # Centred (the user-defined file is screen-sized, so it is centred at (0, 0)).
    w, h = wallpaper.size
    x, y = (SCREEN[0] - w) // 2, (SCREEN[1] - h) // 2
    desk.paste(wallpaper.convert("RGB"), (x, y))
    return desk


def read_manifest(path):
    cases = []
    for line in Path(path).read_text().splitlines():
        f = line.split()
        cases.append({"name": f[0], "mode": int(f[1]), "fit": int(f[2]), "flip": int(f[3]),
                      "x": int(f[4]), "y": int(f[5]), "size": (int(f[6]), int(f[7])),
                      "file": None if f[8] == "none" else f[8],
                      "background": (int(f[9]), int(f[10]), int(f[11]))})
    return cases


class PreviewIsTheDesktop(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = Path(tempfile.mkdtemp(prefix="wp-preview-"))
        subprocess.run(["/usr/bin/python3", str(TOP / "tests/fixtures/make_sample.py"), str(cls.tmp)],
                       check=True, stdout=subprocess.DEVNULL)
        small = cls.tmp / "sample.bmp"
        large = cls.tmp / "large.bmp"
        # Larger than the screen both ways: centred, it is cut on all sides.
        subprocess.run([CONVERT, str(small), "-resize", "2048x1536!", "-type", "TrueColor",
                        "BMP3:" + str(large)], check=True)
        dump = subprocess.run([str(TOP / "scripts" / "wine-run"), sys.argv[1], wpdesk.win_path(cls.tmp),
                               wpdesk.win_path(small), wpdesk.win_path(large)],
                              capture_output=True, text=True, timeout=240)
        cls.dump = dump
        cls.cases = read_manifest(cls.tmp / "manifest.txt") if (cls.tmp / "manifest.txt").exists() else []

    def test_every_case_showed_its_buffer_and_was_applied(self):
        self.assertEqual(self.dump.returncode, 0, self.dump.stderr)
        self.assertEqual(len(self.cases), 12)

    def test_preview_matches_the_desktop_scaled_down(self):
        self.assertTrue(self.cases, self.dump.stderr)
        for case in self.cases:
            with self.subTest(case=case["name"]):
                wallpaper = None
                if case["file"]:
                    with Image.open(self.tmp / case["file"]) as im:
                        wallpaper = im.convert("RGB")
                # Colour only writes no file, nor does an image wholly off the screen.
                if case["mode"] != 0 and case["name"] != "user-off":
                    self.assertIsNotNone(wallpaper, "no wallpaper file")
                expected = wpdesk.resized(desktop_for(case, wallpaper, case["background"]),
                                          case["size"], self.tmp)
                with Image.open(self.tmp / (case["name"] + ".ppm")) as im:
                    shown = im.convert("RGB")
                db = wpdesk.psnr(shown, expected)
                kind = case["name"].split("-")[0]
                bound = MIN_PSNR.get(kind, DEFAULT_MIN_PSNR)
                print("%-13s %5.1f dB (at least %.0f)" % (case["name"], min(db, 99), bound))
                self.assertGreaterEqual(db, bound)


if __name__ == "__main__":
    testmain.main(argv=sys.argv[:1], verbosity=2)
