#!/usr/bin/python3
"""The layers of src/ point one way: a file includes only its own folder's headers and
those of the folders below it in LAYERS (sdk/ and the system's headers are below them
all). A folder of src/ that has no place in the order fails too. Around the module:
host/ (the stand-ins and the reference host) never includes a header of src/, common/
includes neither src/ nor host/, and no include anywhere climbs out of its folder with
"../"."""

import os
import re
import sys
import tempfile
import unittest
from pathlib import Path

TOP = Path(os.environ.get("WP_SOURCE_DIR") or Path(__file__).resolve().parents[2])
sys.path.insert(0, str(TOP / "scripts"))
import testmain  # noqa: E402

# Highest first.
LAYERS = ["entry", "ui", "compose", "wallpaper", "imageio", "resources", "platform"]

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/')
QUOTED = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCES = {".h", ".cpp", ".c", ".rc"}


def quoted_includes(tree):
    """(path, line number, line, included text) of every quoted include below tree."""
    for path in sorted(tree.rglob("*")):
        if path.suffix not in SOURCES or not path.is_file():
            continue
        lines = path.read_text(encoding="utf-8", errors="replace").splitlines()
        for number, line in enumerate(lines, 1):
            match = QUOTED.match(line)
            if match:
                yield path, number, line.strip(), match.group(1)


def outside_offences(top):
    """Includes of host/ or common/ that reach into the module, and of common/ into host/;
    and every "../" include in src/, host/, common/, tests/ and bench/."""
    module = set(LAYERS) | {p.name for p in (top / "src").iterdir() if p.is_dir()}
    host = {p.name for p in (top / "host").iterdir() if p.is_dir()}
    found = []
    for folder, refused in (("host", module), ("common", module | host)):
        for path, number, line, text in quoted_includes(top / folder):
            first = text.split("/", 1)[0]
            if "/" in text and first in refused:
                found.append("%s:%d: %s/ includes %s/, which it may not: %s" % (
                    path.relative_to(top), number, folder, first, line))
    for folder in ("src", "host", "common", "tests", "bench"):
        if not (top / folder).is_dir():
            continue
        for path, number, line, text in quoted_includes(top / folder):
            if text.startswith("../") or "/../" in text:
                found.append("%s:%d: an include that climbs out of its folder: %s" % (
                    path.relative_to(top), number, line))
    return found


def offences(src):
    """One line per include against the order, and per folder that has none."""
    rank = {name: i for i, name in enumerate(LAYERS)}
    found = []
    for folder in sorted(p for p in src.iterdir() if p.is_dir()):
        if folder.name not in rank:
            found.append("%s/: a folder with no place in the layer order" % folder.name)
            continue
        for path in sorted(folder.rglob("*")):
            if path.suffix not in SOURCES:
                continue
            lines = path.read_text(encoding="utf-8", errors="replace").splitlines()
            for number, line in enumerate(lines, 1):
                match = INCLUDE.match(line)
                if not match or match.group(1) not in rank:
                    continue
                if rank[match.group(1)] < rank[folder.name]:
                    found.append("%s:%d: %s includes the higher layer %s/: %s" % (
                        path.relative_to(src), number, folder.name, match.group(1),
                        line.strip()))
    return found


class Layers(unittest.TestCase):
    def test_src_includes_point_down(self):
        self.assertEqual(offences(TOP / "src"), [])

    def test_host_and_common_stay_out_of_the_module(self):
        self.assertEqual(outside_offences(TOP), [])

    def test_an_include_across_the_boundaries_is_named(self):
        with tempfile.TemporaryDirectory() as scratch:
            top = Path(scratch)
            files = {
                "src/ui/dialog.cpp": '#include "ui/controls.h"\n#include "../sdk/q32base.h"\n',
                "src/ui/controls.h": "",
                "host/wphost/report.cpp": '#include "codepage.h"\n#include "wallpaper/wallpaper.h"\n',
                "host/q32file/io.cpp": '#include "q32file.h"\n#include "owned_handle.h"\n',
                "common/owned.h": '#include "q32base.h"\n#include "q32file/io.h"\n',
                "tests/unit/x_test.cpp": '#include "support/buffers.h"\n#include "../../src/ui/controls.h"\n',
            }
            for name, text in files.items():
                (top / name).parent.mkdir(parents=True, exist_ok=True)
                (top / name).write_text(text)
            self.assertEqual(outside_offences(top), [
                'host/wphost/report.cpp:2: host/ includes wallpaper/, which it may not: '
                '#include "wallpaper/wallpaper.h"',
                'common/owned.h:2: common/ includes q32file/, which it may not: '
                '#include "q32file/io.h"',
                'src/ui/dialog.cpp:2: an include that climbs out of its folder: '
                '#include "../sdk/q32base.h"',
                'tests/unit/x_test.cpp:2: an include that climbs out of its folder: '
                '#include "../../src/ui/controls.h"',
            ])

    def test_an_include_upward_is_named(self):
        # A tree with one include of each kind: only the upward ones are reported, with
        # their file and line.
        with tempfile.TemporaryDirectory() as scratch:
            src = Path(scratch)
            files = {
                "ui/dialog.cpp": '#include "compose/paint.h"\n#include "ui/controls.h"\n',
                "compose/paint.cpp": '#include <windows.h>\n\n#include "ui/resource.h"\n',
                "platform/guard.h": '#include "q32base.h"\n#  include "entry/instance.h"\n',
                "imageio/notes.txt": '#include "entry/exports.h"\n',
                "tools/gen.cpp": '#include "platform/guard.h"\n',
            }
            for name, text in files.items():
                (src / name).parent.mkdir(parents=True, exist_ok=True)
                (src / name).write_text(text)
            self.assertEqual(offences(src), [
                'compose/paint.cpp:3: compose includes the higher layer ui/: '
                '#include "ui/resource.h"',
                'platform/guard.h:2: platform includes the higher layer entry/: '
                '#  include "entry/instance.h"',
                "tools/: a folder with no place in the layer order",
            ])


if __name__ == "__main__":
    testmain.main()
