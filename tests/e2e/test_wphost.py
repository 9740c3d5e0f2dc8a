#!/usr/bin/python3
"""wphost as a host: what the module reports about the wallpaper it replaces, the
no-image call, the host's own buffer (a palette image lent to the panel as 24 bits, and
what the panel's Apply wrote), names beyond the code page, and results other than success
with their exit statuses, the reasons wphost finds, error records with their meanings and
message boxes."""

import shutil
import subprocess
import time

import e2esupport as e2e
import testmain  # in scripts/, which e2esupport puts on the path
from e2esupport import Session, sample

win = e2e.wpdesk.win_path

UNRECOGNISED = ("code 4019 unit 2601 routine 4 place 1 (the file's format is not recognised; reading "
                "an image file)")
# The stand-in file library's own records, where the module leaves none.
OPENING = "unit 3100 routine 1 place %d (%s; q32File opening and describing the file, %s)"
NO_FILE = "code 4001 " + OPENING % (1, "the file does not exist", "opening it")
NO_OPEN = "code 4002 " + OPENING % (
    1, "the file cannot be opened (a folder, no access, or held by a program that shares no reading)",
    "opening it")
CUT_SHORT = "code 4010 " + OPENING % (3, "the file is damaged or cut short", "checking its structure")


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
        with self.panelHost("panel", win(sample()), "--mode", "tile", "--fit") as (proc, box):
            with_image = desk.settle(quiet=0.5).crop(box)
            # The image goes (Ctrl+D): the panel shows its no-image state instead.
            desk.keys("ctrl+d")
            ok, _ = desk.wait_for(lambda im: not e2e.same(im.crop(box), with_image), timeout=10)
            self.assertTrue(ok, "dropping the image changed nothing on the screen")
            desk.keys("ctrl+q")
            out, err = proc.communicate(timeout=30)
        self.assertEqual(proc.returncode, 0, out + err)
        for line in ("result: 1 (the panel is open)", "host: WPM_SETIMAGE without an image",
                     "host: closed", "live buffers: 0 before the panel, 0 after",
                     "error records: none"):
            self.assertIn(line, out)

    def test_a_palette_image_lent_as_a_buffer_is_applied_in_its_colours(self):
        # The panel's buffer message carries no palette: the host lends a 24-bit copy, and
        # the panel's Apply writes the picture's colours, not its palette indices as grey.
        desk = Session.desk
        with self.panelHost("panel8", win(sample("sample8.bmp")), "--buffer", "--mode", "center",
                            "--name", "panel8.bmp") as (proc, (left, top, right, bottom)):
            # Apply: 85 x 35 pixels at (62, H - 90) of the panel on a screen 1024 wide.
            desk.click(left + 62 + 42, bottom - 90 + 17)
            picture = e2e.open_rgb(sample("sample8.bmp"))
            x, y = (e2e.SIZE[0] - picture.width) // 2, (e2e.SIZE[1] - picture.height) // 2
            shown, image = desk.wait_for(
                lambda im: e2e.same(im.crop((x, y, x + picture.width, y + picture.height)), picture),
                timeout=20)
            desk.keys("ctrl+q")
            out, err = proc.communicate(timeout=30)
        self.assertEqual(proc.returncode, 0, out + err)
        report = e2e.wpdesk.parse_report(out)
        for line in ("host: the image has a palette, which the panel's buffer message cannot carry: "
                     "it goes as a 24-bit copy", "panel: WPM_QUERYAPPLY: Apply may go ahead",
                     "host: after the panel's Apply"):
            self.assertIn(line, out)
        self.assertRegex(report["file written"], r"^C:\\windows\\panel8\.bmp \(\d+ bytes, BMP 300 x 200, "
                         r"24 bits, bottom-up\)$", out)
        self.assertEqual(report["desktop now"], 'wallpaper "C:\\windows\\panel8.bmp", TileWallPaper "0", WallpaperStyle "0"', out)
        self.assertExactly(e2e.open_rgb(e2e.windows_file("panel8.bmp")), picture, "the panel's wallpaper")
        self.assertTrue(shown, "the desktop does not show the picture in its centre")

    def test_panel_of_an_unreadable_file_is_refused(self):
        status, report, out = e2e.wphost("panel", win(Session.tmp / "missing.bmp"))
        self.assertEqual(status, 2, out)
        self.assertTrue(report["result"].startswith("-1 "), out)
        self.assertEqual(report["live buffers"], "0 before the panel, 0 after", out)


class NamesBeyondTheCodePage(e2e.DesktopTest):
    def test_names_are_handed_over_in_the_code_page_and_printed_in_utf8(self):
        cases = [
            # file name, wallpaper name, what the image line adds to the path
            ("café ü.bmp", "café.bmp", ""),
            # Outside the code page (1252): its short 8.3 form goes instead.
            ("日本.bmp", "nihon.bmp", " (handed over as "),
        ]
        for file_name, name, handed_over in cases:
            with self.subTest(file_name):
                image = Session.tmp / file_name
                shutil.copy(sample(), image)
                status, report, out = e2e.apply(image, "--mode", "center", name=name)
                self.assertApplied(status, report, out)
                self.assertTrue(report["image"].startswith(win(image) + handed_over), out)
                if handed_over:
                    self.assertRegex(report["image"], r"\(handed over as \S+~\w+\.BMP: the code page "
                                     r"1252 \(.+\) cannot spell its name\)$", out)
                self.assertTrue(report["file written"].startswith("C:\\windows\\%s (" % name), out)
                self.assertEqual(report["desktop now"], 'wallpaper "C:\\windows\\%s", TileWallPaper "0", WallpaperStyle "0"' % name,
                                 out)
                self.assertExactly(e2e.open_rgb(e2e.windows_file(name)), e2e.open_rgb(sample()), file_name)

    def test_names_that_cannot_be_handed_over_are_refused_by_the_host(self):
        missing = Session.tmp / "不在.bmp"
        cases = [
            # label, image, wallpaper name, what wphost says
            ("an image without a short form", missing, "never.bmp",
             "wphost: %s: the code page 1252 (" % win(missing)),
            ("a wallpaper name", sample(), "日本.bmp", "wphost: --name 日本.bmp: the code page 1252 ("),
        ]
        for label, image, name, said in cases:
            with self.subTest(label):
                status, report, out = e2e.apply(image, name=name)
                self.assertEqual(status, 3, out)
                self.assertIn(said, out)
                self.assertRegex(out, "cannot spell the name, and (it|a file still to be written) has no short "
                                      "8.3 form")
                self.assertNotIn("result", report, out)
                self.assertFalse(e2e.windows_file(name).exists())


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

    def test_failures_and_refusals_say_why(self):
        junk = Session.tmp / "junk.bmp"
        junk.write_text("this is not an image\n" * 20)
        missing = Session.tmp / "missing.bmp"
        folder = Session.tmp / "a folder.png"
        folder.mkdir(exist_ok=True)
        empty = Session.tmp / "empty.png"
        empty.write_bytes(b"")
        # A JPEG cut off a third of the way into its data.
        cut = Session.tmp / "cut short.jpg"
        e2e.open_rgb(sample()).save(cut, quality=90)
        cut.write_bytes(cut.read_bytes()[:cut.stat().st_size // 3])
        cases = [
            # label, arguments, exit status, result, error records, reason
            ("unknown operation", [win(sample()), "--op", "3"], 1, "0", [], None),
            ("missing file", [win(missing)], 2, "-1", [NO_FILE],
             'the image file "%s" does not exist' % win(missing)),
            ("a folder", [win(folder)], 2, "-1", [NO_OPEN], '"%s" is a folder, not an image file' % win(folder)),
            ("an empty file", [win(empty)], 2, "-1", [UNRECOGNISED], 'the image file "%s" is empty' % win(empty)),
            ("a JPEG cut short", [win(cut)], 2, "-1", [CUT_SHORT],
             "the image could not be read (q32File's error record: the file is damaged or cut short; "
             "q32File opening and describing the file, checking its structure)"),
            ("not an image", [win(junk)], 2, "-1", [UNRECOGNISED],
             "the module's error record says: the file's format is not recognised; reading an "
             "image file"),
        ]
        for label, args, exit_status, result, records, reason in cases:
            with self.subTest(label):
                status, report, out = e2e.wphost("apply", *args, "--name", "never.bmp", "--answer-boxes")
                self.assertEqual(status, exit_status, out)
                self.assertEqual(report["result"].split(" ")[0], result, out)
                self.assertEqual(report.get("reason"), reason, out)
                self.assertEqual(report["error record"], records, out)
                self.assertEqual(report["file written"], "none", out)
                self.assertFalse(e2e.windows_file("never.bmp").exists(), out)
                self.assertDesktopKept(report, out)
        folder.rmdir()

    def test_a_host_buffer_of_a_file_that_cannot_be_read_is_not_made(self):
        # The host reads the file itself and says why it could not, before any call.
        missing = Session.tmp / "missing.bmp"
        status, report, out = e2e.wphost("apply", win(missing), "--buffer", "--name", "never.bmp")
        self.assertEqual(status, 3, out)
        self.assertIn('wphost: %s: the image file "%s" does not exist' % (win(missing), win(missing)), out)
        self.assertNotIn("result", report, out)

    def test_a_failed_write_is_reported_and_leaves_the_desktop(self):
        # Another program holds the wallpaper file open and lets no one replace it: the
        # name is good, the write waits for it and fails at its end, naming that cause.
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
            self.assertIn("The wallpaper file is in use by another program. Please close it and try again.",
                          report["message box"][0])
            self.assertEqual(report["error record"], [
                "code 4021 unit 2601 routine 1 place 4 (a write failed: the wallpaper file (the disk "
                "is full, or another program holds the file) or the desktop settings; writing the "
                "wallpaper file: another program held the file open past q32File's wait)"], out)
            self.assertEqual(held.read_bytes(), before, "the held file changed")
            self.assertEqual(e2e.writer_temporaries(e2e.windows_file("")), [], out)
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
            for name, why in (("blocked.bmp", "C:\\windows\\blocked.bmp is a folder"),
                              ("host-notes.ini", "C:\\windows\\host-notes.ini is a file that is not a "
                                                 "bitmap, which the module does not replace"),
                              ("..\\outside.bmp", "a name with \\, / or : would leave the "
                                                  "wallpaper's folder, where it goes under a plain "
                                                  "file name"),
                              ("NUL.bmp", "NUL is a device: a name of CON, PRN, AUX, NUL, COM0 to COM9 "
                                          "or LPT0 to LPT9 (or COM or LPT with a superscript 1, 2 "
                                          "or 3), with or without an extension, opens the device, "
                                          "not a file"),
                              ("COM0.bmp", "COM0 is a device: a name of CON, PRN, AUX, NUL, COM0 to "
                                           "COM9 or LPT0 to LPT9 (or COM or LPT with a superscript "
                                           "1, 2 or 3), with or without an extension, opens the "
                                           "device, not a file")):
                with self.subTest(name):
                    status, report, out = e2e.apply(sample(), "--mode", "tile", name=name)
                    self.assertEqual(status, 2, out)
                    self.assertTrue(report["result"].startswith("-1 "), out)
                    self.assertEqual(report["reason"], 'the name "%s" was refused: %s' % (name, why), out)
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
    testmain.main(verbosity=2)
