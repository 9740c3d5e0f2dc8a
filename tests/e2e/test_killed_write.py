#!/usr/bin/python3
"""Writes killed midway: wphost applies a large image and is killed (SIGKILL, as the
system would kill it) while the wallpaper's temporary file is being written. The
wallpaper file must be the old one intact or the new one whole, never a torn file, and
after the next apply no temporary file may be left in the Windows directory."""

import hashlib
import os
import random
import signal
import struct
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from e2esupport import writer_temporaries
import wpdesk  # noqa: E402 (e2esupport puts scripts/ on the path)

TOP = Path(os.environ.get("WP_SOURCE_DIR") or Path(__file__).resolve().parents[2])
BUILD = Path(os.environ.get("WP_BINARY_DIR") or TOP / "build")
PREFIX = wpdesk.shared_prefix()
WINE_RUN = TOP / "scripts" / "wine-run"
WINDOWS = PREFIX / "drive_c" / "windows"
NAME = "wp-killed.bmp"
REFERENCE = "wp-killed-whole.bmp"
KILLS = 8


def win_path(path):
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


def wine(*args):
    return subprocess.run([str(WINE_RUN), "--prefix=%s" % PREFIX] + [str(a) for a in args],
                          capture_output=True, text=True, timeout=120)


def wphost_command(image, name):
    return [str(WINE_RUN), "--prefix=%s" % PREFIX, str(BUILD / "bin" / "wphost.exe"), "apply",
            win_path(image), "--name", name, "--answer-boxes"]


def apply(image, name):
    run = subprocess.run(wphost_command(image, name), capture_output=True, text=True, timeout=120)
    if run.returncode != 0:
        sys.exit("wphost apply %s failed (%d):\n%s%s" % (image, run.returncode, run.stdout, run.stderr))


def write_bmp(path, w, h, seed):
    """A 24-bit bottom-up BMP whose rows differ, written without holding it in memory."""
    stride = (w * 3 + 3) & ~3
    row = bytes((x * 7 + seed) & 255 for x in range(stride + 256))
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", 54 + stride * h, 0, 0, 54))
        f.write(struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, stride * h, 2835, 2835, 0, 0))
        for y in range(h):
            f.write(row[y % 256:y % 256 + stride])


def parent_of(pid):
    with open("/proc/%d/stat" % pid) as f:
        stat = f.read()
    return int(stat[stat.rindex(")") + 2:].split()[1])


def descendant_running(root, needle):
    """The process below root whose command line holds needle (wine-run starts it)."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        pid = int(entry)
        try:
            with open("/proc/%d/cmdline" % pid, "rb") as f:
                if needle not in f.read():
                    continue
            p = pid
            while p > 1:
                p = parent_of(p)
                if p == root:
                    return pid
        except (OSError, ValueError):
            continue
    return None


def digest(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def desktop_settings():
    run = wine(BUILD / "bin" / "deskrun.exe", "get")
    items = []
    for line in run.stdout.splitlines():
        key = line.lstrip("-").split("=", 1)[0]
        if key in ("TileWallPaper", "WallPaper"):
            items.append(line)
    # The tiling first: the desktop reads it when the wallpaper is set.
    return sorted(items, key=lambda item: "WallPaper" in item and "Tile" not in item)


def main():
    failures = []
    saved = desktop_settings()
    temps_before = set(writer_temporaries(WINDOWS))
    with tempfile.TemporaryDirectory(prefix="wp-killed-") as d:
        big = Path(d) / "big.bmp"
        small = Path(d) / "small.bmp"
        write_bmp(big, 4600, 3200, 1)   # 44 MB
        write_bmp(small, 200, 120, 2)
        try:
            apply(big, REFERENCE)
            whole = digest(WINDOWS / REFERENCE)
            apply(small, NAME)
            old = (WINDOWS / NAME).read_bytes()

            outcomes = {"old": 0, "new": 0}
            killed_midway = 0
            rng = random.Random(11)
            for i in range(KILLS):
                (WINDOWS / NAME).write_bytes(old)
                known = set(writer_temporaries(WINDOWS))
                proc = subprocess.Popen(wphost_command(big, NAME), stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
                deadline = time.time() + 60
                while proc.poll() is None and not [t for t in writer_temporaries(WINDOWS) if t not in known]:
                    if time.time() > deadline:
                        break
                    time.sleep(0.001)
                # The first kill comes as soon as the temporary is there, later ones within
                # the tens of milliseconds the write takes here.
                time.sleep(0 if i == 0 else rng.uniform(0, 0.03))
                pid = descendant_running(proc.pid, b"wphost.exe")
                if pid is None:
                    failures.append("kill %d: wphost had ended before it was killed" % i)
                else:
                    os.kill(pid, signal.SIGKILL)
                proc.wait(60)
                left = [t for t in writer_temporaries(WINDOWS) if t not in known]
                if left:
                    killed_midway += 1
                data_digest = digest(WINDOWS / NAME)
                if (WINDOWS / NAME).read_bytes() == old:
                    outcomes["old"] += 1
                elif data_digest == whole:
                    outcomes["new"] += 1
                else:
                    failures.append("kill %d: the wallpaper file is neither the old one nor the new "
                                    "one whole (%d bytes)" % (i, (WINDOWS / NAME).stat().st_size))
                print("kill %d: wallpaper %s, temporaries left: %s"
                      % (i, "old" if (WINDOWS / NAME).read_bytes() == old else "new", left or "none"))
            if killed_midway == 0:
                failures.append("no kill came in the middle of a write: nothing was tested")

            # The next apply into the folder removes what the killed writers left.
            apply(small, NAME)
            left = [t for t in writer_temporaries(WINDOWS) if t not in temps_before]
            if left:
                failures.append("after the next apply temporaries are left: %s" % left)
            if (WINDOWS / NAME).read_bytes() != old:
                failures.append("the next apply did not write its wallpaper")
            print("%d kills: old wallpaper %d, new one whole %d; %d killed midway left a temporary, "
                  "none after the next apply" % (KILLS, outcomes["old"], outcomes["new"], killed_midway))
        finally:
            wine(BUILD / "bin" / "deskrun.exe", "set", *saved)
            for name in (NAME, REFERENCE):
                try:
                    (WINDOWS / name).unlink()
                except FileNotFoundError:
                    pass
    if failures:
        sys.exit("\n".join(failures))


if __name__ == "__main__":
    main()
