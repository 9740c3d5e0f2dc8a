"""The panel's layout on two screen widths: its Close, Help and Apply buttons sit higher
on a screen exactly 1024 pixels wide, and give way to the controls above them where the
panel is too short for that. The panel test's layout cases run on a Wine virtual desktop
of 1024 x 768 and of 1280 x 1024, where the system reports that width.

    test_panel_screens.py GUI_PANEL_TEST.exe
"""

import os
import sys
import unittest
from pathlib import Path

TOP = Path(os.environ.get("WP_SOURCE_DIR") or Path(__file__).resolve().parents[2])
sys.path.insert(0, str(TOP / "scripts"))
import testmain  # noqa: E402
import wpdesk  # noqa: E402

LAYOUT_CASES = ("Panel.LaysItselfOutForEachSize:Panel.OpensWithTheRecordsSettingsAndItsPreview:"
                "Panel.BottomButtonsClearTheControlsAboveThemAtEveryHeight")


class PanelOnTwoScreens(unittest.TestCase):
    def run_on(self, size):
        prefix = wpdesk.shared_prefix("-e2e")
        program = Path(sys.argv[1])
        with wpdesk.Desktop(name="wppanel%d" % size[0], size=size, prefix=prefix,
                            own_prefix=True) as desk:
            screen = desk.run("deskrun.exe", "get")
            self.assertIn("Screen=%dx%d" % size, screen.stdout,
                          "deskrun get: status %d, %s" % (screen.returncode, screen.stderr))
            run = desk.run(program.name, "--gtest_filter=" + LAYOUT_CASES, "--gtest_brief=1",
                           timeout=120)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertIn("3 tests", run.stdout)

    def test_a_screen_1024_wide(self):
        self.run_on((1024, 768))

    def test_a_screen_1280_wide(self):
        self.run_on((1280, 1024))


if __name__ == "__main__":
    testmain.main(argv=sys.argv[:1], verbosity=2)
