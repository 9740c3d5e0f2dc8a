#!/usr/bin/python3
"""The layers of src/ point one way: a file includes only its own folder's headers and
those of the folders below it in LAYERS (sdk/ and the system's headers are below them
all). A folder of src/ that has no place in the order fails too."""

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
LAYERS = ["entry", "ui", "compose", "wallpaper", "imageio", "platform"]

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"/]+)/')
SOURCES = {".h", ".cpp", ".rc"}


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
