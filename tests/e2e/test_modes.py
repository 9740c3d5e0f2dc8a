#!/usr/bin/python3
"""Each display mode applied through wphost on a 1024 x 768 Wine desktop: the desktop as
captured, and the BMP written as PIL reads it, against expectations built from the sample
image with ImageMagick (exact pixels, PSNR where the module resamples)."""

import e2esupport as e2e
import testmain  # in scripts/, which e2esupport puts on the path
from e2esupport import Session, magick, sample

# Two resamplers (ours and ImageMagick's) never agree pixel for pixel. On this picture they
# agree to 40.8 dB for the tile and 43.3 dB for the screen; the same tile one pixel off
# gives 21.8 dB.
MIN_PSNR = 36.0
W, H = e2e.SIZE


def setUpModule():
    Session.open("e2emodes")


def tearDownModule():
    Session.close()


def mirrored(tile, flip):
    """The mirror tile as ImageMagick builds it: S | flop(S) above flip(S | flop(S))."""
    if flip == "h":
        return magick(tile, "(", "+clone", "-flop", ")", "+append")
    if flip == "v":
        return magick(tile, "(", "+clone", "-flip", ")", "-append")
    if flip == "hv":
        return magick(tile, "(", "+clone", "-flop", ")", "+append", "(", "+clone", "-flip", ")", "-append")
    return magick(tile)


class ModeTest(e2e.DesktopTest):
    def apply_and_read(self, *args, image=None, label):
        """Applies, checks the call, and returns the written file as (RGB image, header)."""
        status, report, output = e2e.apply(image or sample(), *args)
        self.assertApplied(status, report, output)
        written = e2e.wpdesk.written_file(report)
        self.assertIsNotNone(written, output)
        path = e2e.wpdesk.unix_path(written, Session.desk.prefix)
        self.assertEqual(path, e2e.windows_file(e2e.NAME))
        header = e2e.bmp_header(path)
        self.assertTrue(header[3], "%s: the file must be bottom-up" % label)
        return e2e.open_rgb(path), header, report

    def test_tile_with_fit_and_each_flip(self):
        # 300 x 200 on 1024 x 768: the tile is 256 x 192, the sizes that divide the screen
        # nearest to the image's.
        cases = [("none", (256, 192)), ("h", (512, 192)), ("v", (256, 384)), ("hv", (512, 384))]
        scaled = magick(sample(), "-resize", "256x192!")
        for flip, size in cases:
            with self.subTest(flip=flip):
                label = "tile-fit-" + flip
                written, header, report = self.apply_and_read("--mode", "tile", "--fit", "--flip", flip, label=label)
                self.assertEqual(written.size, size)
                self.assertEqual(header[2], 24)
                self.assertIn('TileWallPaper "1"', report["desktop now"])
                tile = written.crop((0, 0, 256, 192))
                self.assertGreater(e2e.psnr(tile, scaled), MIN_PSNR, label)
                tile_png = Session.tmp / "tile.png"
                tile.save(tile_png)
                self.assertExactly(written, mirrored(tile_png, flip), label + " mirror tile")
                self.assertDesktopShows(e2e.wpdesk.tiled(written, e2e.SIZE), label)

    def test_tile_without_fit_keeps_the_image_and_its_depth(self):
        # The 8-bit case mirrors the palette image itself; nothing is resampled, so every
        # pixel is known.
        for image, flip, size, bits in [("sample.bmp", "none", (300, 200), 24),
                                        ("sample8.bmp", "hv", (600, 400), 8)]:
            with self.subTest(image=image, flip=flip):
                label = "tile-%s-%s" % (image.split(".")[0], flip)
                written, header, _ = self.apply_and_read("--mode", "tile", "--flip", flip,
                                                         image=sample(image), label=label)
                self.assertEqual(written.size, size)
                self.assertEqual(header[2], bits)
                self.assertExactly(written, mirrored(sample(image), flip), label)
                self.assertDesktopShows(magick("-size", "%dx%d" % e2e.SIZE, "tile:" + str(e2e.windows_file(e2e.NAME))), label)

    def test_centre(self):
        with self.subTest("without fit"):
            written, header, report = self.apply_and_read("--mode", "center", label="center")
            self.assertExactly(written, e2e.open_rgb(sample()), "center file")
            self.assertEqual(header[2], 24)
            self.assertIn('TileWallPaper "0"', report["desktop now"])
            expected = magick("-size", "%dx%d" % e2e.SIZE, "xc:" + e2e.colour(Session.background),
                              sample(), "-gravity", "center", "-composite")
            self.assertDesktopShows(expected, "center")
        with self.subTest("with fit"):
            # Stretched to the screen whatever the aspect ratio; it then covers the desktop.
            written, _, _ = self.apply_and_read("--mode", "center", "--fit", label="center-fit")
            self.assertEqual(written.size, e2e.SIZE)
            self.assertGreater(e2e.psnr(written, magick(sample(), "-resize", "%dx%d!" % e2e.SIZE)), MIN_PSNR)
            self.assertDesktopShows(written, "center-fit")

    def test_user_defined_on_screen(self):
        # The pattern of the desktop is drawn by the module in the window-text colour on
        # the desktop colour; this one tells rows, columns and bit order apart.
        rows = [0xF0, 0x80, 0x80, 0x00, 0x0F, 0x01, 0x01, 0x00]
        cell = e2e.Image.new("RGB", (8, 8))
        cell.putdata([Session.window_text if rows[y] & (0x80 >> x) else Session.background
                      for y in range(8) for x in range(8)])
        for offset, pattern in [("900,700", False), ("-100,-50", False), ("37,411", True)]:
            with self.subTest(offset=offset, pattern=pattern):
                label = "user-%s%s" % (offset.replace(",", "_"), "-pattern" if pattern else "")
                Session.desk.set("Pattern=" + (" ".join(map(str, rows)) if pattern else "(None)"))
                written, _, report = self.apply_and_read("--mode", "user", "--offset", offset, "--fit", label=label)
                x, y = (int(v) for v in offset.split(","))
                if pattern:
                    cell_png = Session.tmp / "cell.png"
                    cell.save(cell_png)
                    ground = ["-size", "%dx%d" % e2e.SIZE, "tile:" + str(cell_png)]
                else:
                    ground = ["-size", "%dx%d" % e2e.SIZE, "xc:" + e2e.colour(Session.background)]
                expected = magick(*ground, sample(), "-geometry", "%+d%+d" % (x, y), "-composite")
                self.assertEqual(written.size, e2e.SIZE)
                self.assertExactly(written, expected, label + " file")
                self.assertIn('TileWallPaper "0"', report["desktop now"])
                self.assertDesktopShows(expected, label)
        Session.desk.set("Pattern=(None)")

    def test_user_defined_off_screen_and_colour_only_remove_the_wallpaper(self):
        plain = e2e.Image.new("RGB", e2e.SIZE, Session.background)
        # wphost tells an image placed off the screen, from a file or its own buffer, by
        # where it lies; the colour alone is what was asked for.
        for args, where in [(("--mode", "user", "--offset", "1024,0"), "past the right edge of"),
                            (("--mode", "user", "--offset", "-300,0"), "past the left edge of"),
                            (("--mode", "user", "--offset", "0,-200", "--buffer"), "above"),
                            (("--mode", "color",), None)]:
            with self.subTest(args=" ".join(args)):
                label = "-".join(a.strip("-").replace(",", "_") for a in args)
                # A tiled wallpaper first, so that there is something to remove and a
                # tiling value that must survive.
                self.apply_and_read("--mode", "tile", label=label + "-before")
                status, report, output = e2e.apply(sample(), *args)
                self.assertApplied(status, report, output)
                self.assertEqual(report["file written"], "none", output)
                self.assertEqual(report["desktop now"],
                                 'wallpaper "", TileWallPaper "1", WallpaperStyle "0"', output)
                if where:
                    self.assertEqual(report["result"], "1 (done: the wallpaper was removed)", output)
                    self.assertEqual(report.get("reason"),
                                     "the image (300 x 200) at offset %s lies wholly %s the 1024 x 768 screen: "
                                     "nothing of it shows, so the module wrote no file and removed the wallpaper"
                                     % (args[3], where), output)
                else:
                    self.assertEqual(report["result"], "1 (done: applied)", output)
                    self.assertNotIn("reason", report, output)
                self.assertDesktopShows(plain, label)


if __name__ == "__main__":
    testmain.main(verbosity=2)
