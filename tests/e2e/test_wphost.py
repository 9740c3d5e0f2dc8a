#!/usr/bin/python3
"""wphost as a host: what the module reports about the wallpaper it replaces, the
no-image call, the host's own buffer, and results other than success with their exit
statuses, error records and message boxes."""

import shutil
import subprocess
import time
import unittest

import e2esupport as e2e
from e2esupport import Session, sample

win = e2e.wpdesk.win_path


def setUpModule():
    Session.open("e2ehost")


def tearDownModule():
    Session.close()


class ReportsTheWallpaperItReplaces(e2e.DesktopTest):
    def test_apply_apply_clear(self):
        status, report, out = e2e.apply(sample(), "--mode", "center", name="first.bmp")
        self.assertApplied(status, report, out)
        status, report, out = e2e.apply(sample(), "--mode", "tile", name="second.bmp")
        self.assertApplied(status, report, out)
        # Read between writing the file and pointing the desktop at it: the one before.
        self.assertEqual(report["previous wallpaper"], '"C:\\windows\\first.bmp"', out)
        self.assertEqual(report["previous tiling"], "1 (center)", out)
        self.assertEqual(report["desktop now"],
                         'wallpaper "C:\\windows\\second.bmp", TileWallPaper "1", WallpaperStyle "0"', out)

        status, report, out = e2e.wphost("clear")
        self.assertEqual(status, 0, out)
        self.assertTrue(report["result"].startswith("1 "), out)
        self.assertEqual(report["previous wallpaper"], '"C:\\windows\\second.bmp"', out)
        self.assertEqual(report["previous tiling"], "2 (tile)", out)
        self.assertEqual(report["file written"], "none", out)
        self.assertEqual(report["desktop now"],
                         'wallpaper "", TileWallPaper "1", WallpaperStyle "0"', out)
        self.assertDesktopShows(e2e.Image.new("RGB", e2e.SIZE, Session.background), "clear")


class HandsOverItsOwnBuffer(e2e.DesktopTest):
    def test_buffer_gives_the_same_wallpaper_as_the_file(self):
        # The mirror tile of a resampled image: a path where buffer and file differ most.
        args = ("--mode", "tile", "--fit", "--flip", "hv")
        files = {}
        for how in ("file", "buffer"):
            name = "from-%s.bmp" % how
            extra = ("--buffer",) if how == "buffer" else ()
            status, report, out = e2e.apply(sample(), *args, *extra, name=name)
            self.assertApplied(status, report, out)
            if how == "buffer":
                self.assertEqual(report["host buffer"], "still live", out)
            files[how] = e2e.open_rgb(e2e.windows_file(name))
        self.assertExactly(files["buffer"], files["file"], "buffer against file")
        self.assertDesktopShows(e2e.wpdesk.tiled(files["buffer"], e2e.SIZE), "buffer")

    def test_buffer_of_an_8_bit_image_with_its_palette(self):
        status, report, out = e2e.apply(sample("sample8.bmp"), "--mode", "center", "--buffer")
        self.assertApplied(status, report, out)
        self.assertEqual(report["host buffer"], "still live", out)
        self.assertExactly(e2e.open_rgb(e2e.windows_file(e2e.NAME)), e2e.open_rgb(sample("sample8.bmp")),
                           "8-bit buffer")


class EmbedsThePanel(e2e.DesktopTest):
    def test_panel_takes_keys_drops_its_image_and_closes(self):
        desk = Session.desk
        status_file = Session.tmp / "panel-status.txt"
        proc = desk.start_program("wphost.exe", "panel", win(sample()), "--mode", "tile", "--fit",
                                  "--status", win(status_file))
        try:
            where = e2e.wpdesk.read_status(status_file)
            self.assertIsNotNone(where, "the panel did not show")
            box = tuple(where["panel window"])
            with_image = desk.settle(quiet=0.5).crop(box)
            # The image goes (Ctrl+D): the panel shows its no-image state instead.
            desk.keys("ctrl+d")
            ok, _ = desk.wait_for(lambda im: not e2e.same(im.crop(box), with_image), timeout=10)
            self.assertTrue(ok, "dropping the image changed nothing on the screen")
            desk.keys("ctrl+q")
            out, err = proc.communicate(timeout=30)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.communicate()
        self.assertEqual(proc.returncode, 0, out + err)
        for line in ("result: 1 (the panel is open)", "host: WPM_SETIMAGE without an image",
                     "host: closed", "live buffers: 0 before the panel, 0 after",
                     "error records: none"):
            self.assertIn(line, out)

    def test_panel_of_an_unreadable_file_is_refused(self):
        status, report, out = e2e.wphost("panel", win(Session.tmp / "missing.bmp"))
        self.assertEqual(status, 2, out)
        self.assertTrue(report["result"].startswith("-1 "), out)
        self.assertEqual(report["live buffers"], "0 before the panel, 0 after", out)


class ResultsOtherThanSuccess(e2e.DesktopTest):
    def setUp(self):
        # Something on the desktop that none of these calls may change.
        status, report, out = e2e.apply(sample(), "--mode", "tile", name="kept.bmp")
        self.assertApplied(status, report, out)
        self.kept = Session.desk.settle(quiet=0.5)

    def assertDesktopKept(self, report, out):
        self.assertEqual(report["desktop now"],
                         'wallpaper "C:\\windows\\kept.bmp", TileWallPaper "1", WallpaperStyle "0"', out)
        self.assertEqual(report["previous wallpaper"], "not reported", out)
        self.assertTrue(e2e.same(Session.desk.settle(quiet=0.5), self.kept), "the desktop changed")

    def test_failures_and_refusals(self):
        junk = Session.tmp / "junk.bmp"
        junk.write_text("this is not an image\n" * 20)
        missing = Session.tmp / "missing.bmp"
        cases = [
            # label, arguments, exit status, result, error records
            ("unknown operation", [win(sample()), "--op", "3"], 1, "0", []),
            ("missing file", [win(missing)], 2, "-1", None),
            ("not an image", [win(junk)], 2, "-1", ["code 4019 unit 2601 routine 4 place 1"]),
        ]
        for label, args, exit_status, result, records in cases:
            with self.subTest(label):
                status, report, out = e2e.wphost("apply", *args, "--name", "never.bmp", "--answer-boxes")
                self.assertEqual(status, exit_status, out)
                self.assertEqual(report["result"].split(" ")[0], result, out)
                if records is not None:
                    self.assertEqual(report["error record"], records, out)
                self.assertEqual(report["file written"], "none", out)
                self.assertFalse(e2e.windows_file("never.bmp").exists(), out)
                self.assertDesktopKept(report, out)

    def test_a_failed_write_is_reported_and_leaves_the_desktop(self):
        # Another program holds the wallpaper file open and lets no one replace it: the
        # name is good, the write fails at its end.
        held = e2e.windows_file("held.bmp")
        shutil.copy(sample(), held)
        before = held.read_bytes()
        ready, stop = Session.tmp / "held.ready", Session.tmp / "held.stop"
        keeper = subprocess.Popen(
            [str(e2e.TOP / "scripts" / "wine-run"), "--prefix=%s" % Session.desk.prefix,
             str(Session.desk.bin / "deskrun.exe"), "open", "C:\\windows\\held.bmp", win(ready),
             win(stop), "120"],
            env=Session.desk.env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            deadline = time.time() + 60
            while not ready.exists() and keeper.poll() is None and time.time() < deadline:
                time.sleep(0.1)
            self.assertTrue(ready.exists(), "deskrun did not open the file")
            status, report, out = e2e.apply(sample(), "--mode", "tile", "--flip", "h", name="held.bmp")
            self.assertEqual(status, 2, out)
            self.assertTrue(report["result"].startswith("-1 "), out)
            self.assertEqual(len(report["message box"]), 1, out)
            self.assertIn("Writing error! Please check available disk space.", report["message box"][0])
            self.assertEqual(report["error record"], ["code 4021 unit 2601 routine 1 place 2"], out)
            self.assertEqual(held.read_bytes(), before, "the held file changed")
            self.assertEqual([p.name for p in e2e.windows_file("").glob("~qfw*.tmp")], [], out)
            self.assertDesktopKept(report, out)
        finally:
            stop.touch()
            keeper.wait(60)
            held.unlink()

    def test_names_that_would_replace_what_is_no_wallpaper_are_refused(self):
        # A folder or a file that is not a bitmap under the name, or a name that leaves the
        # Windows directory: refused before the image is read, with no box and no record,
        # and nothing is written.
        folder = e2e.windows_file("blocked.bmp")
        folder.mkdir(exist_ok=True)
        notes = e2e.windows_file("host-notes.ini")
        notes.write_text("[host]\nkeep=this\n")
        try:
            for name in ("blocked.bmp", "host-notes.ini", "..\\outside.bmp", "NUL.bmp"):
                with self.subTest(name):
                    status, report, out = e2e.apply(sample(), "--mode", "tile", name=name)
                    self.assertEqual(status, 2, out)
                    self.assertTrue(report["result"].startswith("-1 "), out)
                    self.assertEqual(report["message box"], [], out)
                    self.assertEqual(report["error record"], [], out)
                    self.assertEqual(report["file written"], "none", out)
                    self.assertDesktopKept(report, out)
            self.assertTrue(folder.is_dir())
            self.assertEqual(notes.read_text(), "[host]\nkeep=this\n")
            self.assertFalse((Session.desk.prefix / "drive_c" / "outside.bmp").exists())
        finally:
            folder.rmdir()
            notes.unlink()


if __name__ == "__main__":
    unittest.main(verbosity=2)
