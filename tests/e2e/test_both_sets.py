#!/usr/bin/python3
"""The 32-bit set (under WoW64) and the 64-bit set in one 64-bit prefix, as 64-bit
Windows runs a 32-bit host and a 64-bit one side by side: each one's wphost applies the
same image with the same settings, and the two wallpaper files are equal byte for byte,
thumbnail-free header, palette and pixels alike; so are the desktop settings each leaves."""

import os
from pathlib import Path

import e2esupport as e2e
import testmain  # in scripts/, which e2esupport puts on the path
from e2esupport import Session, sample

BUILD = Path(os.environ.get("WP_BINARY_DIR") or e2e.TOP / "build")
SETS = {"win32": BUILD / "bin", "win64": BUILD / "win64" / "bin"}


def setUpModule():
    Session.open("e2esets")
    # A PNG read through the platform's decoder, beside the BMPs the library reads itself.
    with e2e.Image.open(sample()) as im:
        im.save(sample("sample.png"))


def tearDownModule():
    Session.close()


def wphost_of(bin_dir, *args):
    """Runs BIN_DIR's wphost on the desktop: (exit status, report, full output)."""
    desk = Session.desk
    run = desk.wine(desk.bin / "deskrun.exe", "on", desk.name, e2e.wpdesk.win_path(bin_dir / "wphost.exe"),
                    *[str(a) for a in args])
    return run.returncode, e2e.wpdesk.parse_report(run.stdout), run.stdout + run.stderr


class BothSets(e2e.DesktopTest):
    def test_the_two_sets_write_the_same_file(self):
        for path in SETS.values():
            self.assertTrue((path / "wphost.exe").is_file(), path)
        cases = [
            ("sample.bmp", "center"),
            ("sample.bmp", "center", "--fit"),
            ("sample.bmp", "tile", "--flip", "v"),
            ("sample.bmp", "tile", "--fit", "--flip", "hv"),
            ("sample.bmp", "user", "--offset", "-40,700"),
            ("sample.bmp", "user", "--fit", "--offset", "10,20"),
            ("sample8.bmp", "center"),
            ("sample8.bmp", "tile", "--fit", "--flip", "h"),
            ("sample.png", "tile", "--fit", "--flip", "hv"),
            ("sample.png", "user", "--offset", "500,300"),
        ]
        for image, mode, *options in cases:
            with self.subTest(image=image, mode=mode, options=" ".join(options)):
                files, settings = {}, {}
                for arch, bin_dir in SETS.items():
                    name = "e2e-%s.bmp" % arch
                    status, report, output = wphost_of(bin_dir, "apply", e2e.wpdesk.win_path(sample(image)),
                                                       "--name", name, "--answer-boxes", "--mode", mode, *options)
                    self.assertApplied(status, report, output)
                    written = e2e.wpdesk.written_file(report)
                    self.assertIsNotNone(written, output)
                    path = e2e.wpdesk.unix_path(written, Session.desk.prefix)
                    self.assertEqual(path, e2e.windows_file(name))
                    files[arch] = path.read_bytes()
                    # The tiling and style each leaves, the file's name aside.
                    settings[arch] = report["desktop now"].replace(name, "NAME")
                self.assertEqual(len(files["win32"]), len(files["win64"]))
                if files["win32"] != files["win64"]:
                    self.fail("the files differ first at byte %d" % next(
                        i for i, (a, b) in enumerate(zip(files["win32"], files["win64"])) if a != b))
                self.assertEqual(settings["win32"], settings["win64"])


if __name__ == "__main__":
    testmain.main()
