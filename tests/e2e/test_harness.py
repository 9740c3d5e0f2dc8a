#!/usr/bin/python3
"""What the end-to-end expectations assume of Wine's desktop, checked with hand-written
BMPs and no module: tiling from (0, 0), centring rounded down, a larger centred image cut
at the right and bottom, the pattern where the wallpaper leaves the desktop uncovered."""

import struct

import e2esupport as e2e
import testmain  # in scripts/, which e2esupport puts on the path
from e2esupport import Image, Session


def write_bmp(path, width, height, pixel):
    """A 24-bit bottom-up BMP written byte by byte; pixel(x, y) gives (r, g, b)."""
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in reversed(range(height)):
        row = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        rows.append(bytes(row) + b"\0" * (stride - len(row)))
    bits = b"".join(rows)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(bits), 2835, 2835, 0, 0)
    head = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(bits), 0, 0, 14 + len(info))
    path.write_bytes(head + info + bits)


def reference(width, height, pixel):
    im = Image.new("RGB", (width, height))
    im.putdata([pixel(x, y) for y in range(height) for x in range(width)])
    return im


def gradient(x, y):
    return ((x * 7) % 256, (y * 5) % 256, (x * y) % 256)


def setUpModule():
    Session.open("e2eharness")


def tearDownModule():
    Session.close()


class WinePaintsTheWallpaper(e2e.DesktopTest):
    # Odd sizes, so that centring has to round.
    cases = [
        ("tiled", 101, 61, "1"),
        ("centred", 101, 61, "0"),
        ("larger than the desktop", 1100, 800, "0"),
    ]

    def test_wallpaper_placement(self):
        w, h = e2e.SIZE
        for label, bw, bh, tile in self.cases:
            with self.subTest(label):
                path = Session.tmp / ("probe-%dx%d.bmp" % (bw, bh))
                write_bmp(path, bw, bh, gradient)
                image = reference(bw, bh, gradient)
                if tile == "1":
                    expected = e2e.wpdesk.tiled(image, e2e.SIZE)
                else:
                    expected = Image.new("RGB", e2e.SIZE, Session.background)
                    expected.paste(image, (max((w - bw) // 2, 0), max((h - bh) // 2, 0)))
                Session.desk.set("TileWallPaper=" + tile, "WallPaper=" + e2e.wpdesk.win_path(path))
                self.assertDesktopShows(expected, "harness-" + label.replace(" ", "-"))

    def test_pattern_fills_what_the_wallpaper_leaves_uncovered(self):
        rows = [0xF0, 0x80, 0x80, 0x00, 0x0F, 0x01, 0x01, 0x00]
        path = Session.tmp / "probe-small.bmp"
        write_bmp(path, 20, 10, lambda x, y: (200, 30, 30))
        try:
            Session.desk.set("TileWallPaper=0", "Pattern=" + " ".join(map(str, rows)),
                             "WallPaper=" + e2e.wpdesk.win_path(path))
            cell = reference(8, 8, lambda x, y: (0, 0, 0) if rows[y] & (0x80 >> x) else Session.background)
            expected = e2e.wpdesk.tiled(cell, e2e.SIZE)
            expected.paste(Image.new("RGB", (20, 10), (200, 30, 30)), ((1024 - 20) // 2, (768 - 10) // 2))
            self.assertDesktopShows(expected, "harness-pattern")
        finally:
            Session.desk.set("Pattern=(None)", "WallPaper=")


class DeskrunRunsProgramsOnTheDesktop(e2e.DesktopTest):
    def test_passes_the_exit_status_and_refuses_unknown_desktops(self):
        desk = Session.desk
        ran = desk.run("wphost.exe", "apply")  # a command-line error: status 64
        self.assertEqual(ran.returncode, 64, ran.stdout + ran.stderr)
        got = desk.wine(desk.bin / "deskrun.exe", "on", "no-such-desktop", e2e.wpdesk.win_path(desk.bin / "wphost.exe"), "--help")
        self.assertEqual(got.returncode, 125, got.stdout + got.stderr)
        self.assertNotIn("usage: wphost", got.stdout)


if __name__ == "__main__":
    testmain.main(verbosity=2)
