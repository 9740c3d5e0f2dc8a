#!/usr/bin/python3
"""The scripts as a person calls them: each answers --help with its usage and a bad
argument with one line and exit status 64, before it builds, installs or runs anything;
scripts/show runs wphost on a Wine desktop as large as the screen and keeps it open until
Enter."""

import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest
from pathlib import Path

TOP = Path(os.environ.get("WP_SOURCE_DIR") or Path(__file__).resolve().parents[2])
sys.path.insert(0, str(TOP / "scripts"))
import testmain  # noqa: E402
import wpdesk  # noqa: E402
from wpdesk import Image, same, first_difference  # noqa: E402

SCRIPTS = [
    # script, a bad command line and what its one line must name
    ("build", ["--release"], '"--release"'),
    ("bench", ["q32base", "no-such-bench"], '"no-such-bench"'),
    ("test", ["-R", "wphost", "--no-such-option"], '"--no-such-option"'),
    ("test", ["-R"], "-R needs a value"),
    ("test", ["--arch", "win16"], '"win16"'),
    ("test", ["--arch", "win64", "--prefix32"], "--prefix32 runs the 32-bit set"),
    ("demo", ["now"], '"now"'),
    ("demo.py", ["/nonexistent", "extra"], "unrecognized arguments: extra"),
    ("package", ["--out"], "--out needs a folder"),
    ("package", ["--any-build-type"], '"--any-build-type"'),
    ("package.py", ["--zip"], "unrecognized arguments: --zip"),
    ("package.py", ["--arch", "arm64"], "invalid choice: 'arm64'"),
    ("setup", ["--yes"], '"--yes"'),
    ("wine-run", ["--prefix=x", "--verbose", "wphost.exe"], '"--verbose"'),
    ("wine-run", [], "no program given"),
    ("show", ["--size", "big", "apply", "a.png"], '"big"'),
    ("show", ["install"], '"install"'),
    ("fuzz", ["0"], "SECONDS must be a whole number above 0, not '0'"),
    ("fuzz", ["10", "20"], "one argument at most"),
    ("monkey", ["soon"], "SECONDS must be a whole number above 0, not 'soon'"),
    ("monkey", ["--replay"], "--replay takes one FILE"),
]


# Test files for the runner of the Python tests, each with the exit status it must give.
RUNNER_CASES = [
    ("every case passes", "def test_a(self): pass\n    def test_b(self): pass", "", 0),
    ("one case fails", "def test_a(self): pass\n    def test_b(self): self.fail()", "", 1),
    ("one case skipped", "def test_a(self): pass\n    def test_b(self): self.skipTest('no tool')", "",
     testmain.SKIPPED),
    ("one skipped, one failed", "def test_a(self): self.fail()\n    def test_b(self): self.skipTest('no tool')",
     "", 1),
    ("the module skipped", "def test_a(self): pass",
     "def setUpModule():\n    raise unittest.SkipTest('needs root')\n", testmain.SKIPPED),
    ("no case at all", "pass", "", 1),
]


class SkippedTestsShowAsNotRun(unittest.TestCase):
    """A test that skips, wholly or in part, exits with the status that ctest reads as not
    run; failures still count first."""

    def test_the_python_runner(self):
        tmp = Path(tempfile.mkdtemp(prefix="wp-runner-"))
        try:
            for label, body, module_setup, status in RUNNER_CASES:
                with self.subTest(label):
                    script = tmp / "case.py"
                    script.write_text("import sys, unittest\nsys.path.insert(0, %r)\nimport testmain\n%s\n"
                                      "class Case(unittest.TestCase):\n    %s\n\n"
                                      "testmain.main(verbosity=2)\n" % (str(TOP / "scripts"), module_setup, body))
                    run = subprocess.run(["/usr/bin/python3", str(script)], capture_output=True, text=True,
                                         timeout=60)
                    self.assertEqual(run.returncode, status, run.stdout + run.stderr)
        finally:
            shutil.rmtree(tmp, ignore_errors=True)

    def test_a_test_program_whose_filter_matches_no_case(self):
        build = wpdesk.build_dir()
        for gtest_filter, status in (("NoSuchSuite.*", testmain.SKIPPED), ("ParseCommand.ClearAndHelp", 0)):
            with self.subTest(gtest_filter):
                run = subprocess.run([str(TOP / "scripts" / "wine-run"), str(build / "bin" / "wphost_test.exe"),
                                      "--gtest_filter=" + gtest_filter, "--gtest_brief=1"],
                                     capture_output=True, text=True, timeout=120)
                self.assertEqual(run.returncode, status, run.stdout + run.stderr)

    def test_every_test_tells_ctest_its_skip_status(self):
        listed = subprocess.run(["ctest", "--test-dir", str(wpdesk.build_dir()), "--show-only=json-v1"],
                                capture_output=True, text=True, timeout=60, check=True)
        tests = json.loads(listed.stdout)["tests"]
        self.assertGreater(len(tests), 0)
        for test in tests:
            properties = {p["name"]: p["value"] for p in test.get("properties", [])}
            # The fixture scripts make reference files and cannot skip.
            if "FIXTURES_SETUP" in properties:
                continue
            with self.subTest(test["name"]):
                self.assertEqual(properties.get("SKIP_RETURN_CODE"), testmain.SKIPPED)


class HelpAndBadArguments(unittest.TestCase):
    def run_script(self, name, args, scratch):
        # Build, prefix and display point into an empty folder: whatever a script starts to
        # do there shows.
        env = dict(os.environ, WP_BUILD=str(scratch / "build"), WP_WINEPREFIX=str(scratch / "prefix"))
        env.pop("DISPLAY", None)
        return subprocess.run([str(TOP / "scripts" / name), *args], env=env, cwd=scratch,
                              capture_output=True, text=True, timeout=60)

    def test_every_script_explains_itself(self):
        for name, bad, named in SCRIPTS:
            with self.subTest(name=name, args=bad):
                scratch = Path(tempfile.mkdtemp(prefix="wp-scripts-"))
                try:
                    helped = self.run_script(name, ["--help"], scratch)
                    self.assertEqual(helped.returncode, 0, helped.stderr)
                    self.assertTrue(helped.stdout.startswith("usage: scripts/%s" % name), helped.stdout)
                    self.assertGreater(len(helped.stdout.splitlines()), 3, helped.stdout)
                    self.assertEqual(helped.stderr, "")

                    refused = self.run_script(name, bad, scratch)
                    self.assertEqual(refused.returncode, 64, refused.stdout + refused.stderr)
                    self.assertEqual(refused.stdout, "")
                    lines = refused.stderr.splitlines()
                    self.assertEqual(len(lines), 1, refused.stderr)
                    self.assertTrue(lines[0].startswith(name + ": "), lines[0])
                    self.assertIn(named, lines[0])
                    self.assertEqual(list(scratch.iterdir()), [], "the script began its work")
                finally:
                    shutil.rmtree(scratch, ignore_errors=True)


class PlainAnswers(unittest.TestCase):
    """What the runner and wphost say at once instead of failing darkly or waiting."""

    def wine_run(self, *args, display=None):
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        env.pop("WP_PRIVATE_SCREEN", None)
        if display:
            env["DISPLAY"] = display
        return subprocess.run([str(TOP / "scripts" / "wine-run"), *map(str, args)], env=env,
                              capture_output=True, text=True, timeout=120)

    def test_a_program_that_does_not_exist_is_named(self):
        tmp = Path(tempfile.mkdtemp(prefix="wp-wine-run-"))
        try:
            cases = [
                (tmp / "no such.exe", "wine-run: %s does not exist" % (tmp / "no such.exe")),
                (tmp, "wine-run: %s is a folder, not a program" % tmp),
                ("nosuchprogram.exe",
                 "wine-run: there is no program nosuchprogram.exe (neither in the current folder "
                 "nor on Wine's path)"),
            ]
            for program, line in cases:
                with self.subTest(program=program):
                    run = self.wine_run(program, "an argument")
                    self.assertEqual(run.returncode, 127, run.stdout + run.stderr)
                    self.assertEqual(run.stdout, "")
                    self.assertEqual(run.stderr.splitlines(), [line])
        finally:
            shutil.rmtree(tmp, ignore_errors=True)

    def test_a_prefix_of_the_other_kind_is_made_again_or_refused(self):
        # A 32-bit prefix as older builds made it (wine-run's mark in it) is made again as a
        # 64-bit one, with a line that says so; one that wine-run did not make is refused.
        tmp = Path(tempfile.mkdtemp(prefix="wp-prefix-kind-"))
        wphost = wpdesk.build_dir() / "bin" / "wphost.exe"
        env32 = dict(os.environ, WP_WINEARCH="win32")
        env64 = {k: v for k, v in os.environ.items() if k not in ("WP_WINEARCH", "DISPLAY", "WP_PRIVATE_SCREEN")}

        def run64(prefix):
            return subprocess.run([str(TOP / "scripts" / "wine-run"), "--prefix=%s" % prefix, str(wphost),
                                   "--version"], env=env64, capture_output=True, text=True, timeout=180)
        try:
            for name in ("ours", "foreign"):
                made = subprocess.run([str(TOP / "scripts" / "wine-run"), "--prefix=%s" % (tmp / name),
                                       str(wphost), "--version"], env=env32, capture_output=True, text=True,
                                      timeout=180)
                self.assertEqual(made.returncode, 0, made.stderr)
                (tmp / (name + "-win32")).rename(tmp / name)
            (tmp / "foreign" / ".wp-unmanaged").unlink()
            run = run64(tmp / "ours")
            self.assertEqual(run.returncode, 0, run.stderr)
            self.assertIn("wine-run: %s was a win32 prefix; it is made again as a win64 one" % (tmp / "ours"),
                          run.stderr)
            self.assertIn("#arch=win64", (tmp / "ours" / "system.reg").read_text())
            run = run64(tmp / "foreign")
            self.assertEqual(run.returncode, 1)
            self.assertEqual(run.stderr.splitlines(), [
                "wine-run: %s is a win32 prefix, not a win64 one: name another folder, or remove it"
                % (tmp / "foreign")])
        finally:
            for name in ("ours", "foreign"):
                subprocess.run(["wineserver", "-k"], env=dict(os.environ, WINEPREFIX=str(tmp / name)),
                               stderr=subprocess.DEVNULL)
            shutil.rmtree(tmp, ignore_errors=True)

    def test_a_window_nobody_could_see_is_refused_at_once(self):
        build = wpdesk.build_dir()
        tmp = Path(tempfile.mkdtemp(prefix="wp-unseen-"))
        subprocess.run(["/usr/bin/python3", str(TOP / "tests/fixtures/make_sample.py"), str(tmp)],
                       check=True, stdout=subprocess.DEVNULL)
        sample = wpdesk.win_path(tmp / "sample.bmp")
        wphost = build / "bin" / "wphost.exe"
        try:
            for args in (["dialog", sample], ["panel", sample], ["apply", sample, "--op", "dialogapply"]):
                with self.subTest(args=args[0::2]):
                    # Without DISPLAY the runner's own screen is one that nobody sees; the
                    # timeout of wine_run stands for "waits for ever".
                    run = self.wine_run(wphost, *args, "--name", "unseen.bmp")
                    self.assertEqual(run.returncode, 3, run.stdout + run.stderr)
                    self.assertNotIn("call:", run.stdout)
                    self.assertRegex(run.stderr, r"^wphost: the window would show on the private screen "
                                                 r":\d+ that scripts/wine-run started, since DISPLAY is "
                                                 r"not set, where nobody can see or answer it")
            # A call that needs no window goes ahead there (an operation that does nothing,
            # so that the shared prefix's desktop stays as it is).
            run = self.wine_run(wphost, "apply", sample, "--op", "3", "--name", "unseen.bmp")
            self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
            self.assertIn("result: 0 (nothing done)", run.stdout)
        finally:
            shutil.rmtree(tmp, ignore_errors=True)


class Show(unittest.TestCase):
    def test_the_wallpaper_shows_on_a_desktop_of_the_screens_size(self):
        build = wpdesk.build_dir()
        tmp = Path(tempfile.mkdtemp(prefix="wp-show-"))
        subprocess.run(["/usr/bin/python3", str(TOP / "tests/fixtures/make_sample.py"), str(tmp)],
                       check=True, stdout=subprocess.DEVNULL)
        # A prefix of its own, kept between runs: show changes its desktop settings.
        prefix = build / "wineprefix-show"
        screen = wpdesk.Screen("800x600").start()
        env = dict(os.environ, DISPLAY=screen.display, WP_BUILD=str(build), WP_WINEPREFIX=str(prefix))
        proc = subprocess.Popen(
            [str(TOP / "scripts" / "show"), "apply", wpdesk.win_path(tmp / "sample.bmp"), "--mode", "tile",
             "--name", "show.bmp", "--answer-boxes"],
            env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        watchdog = threading.Timer(240, proc.kill)
        watchdog.start()
        try:
            lines = []
            for line in proc.stdout:
                lines.append(line)
                if "press Enter" in line:
                    break
            out = "".join(lines)
            self.assertIn("the desktop stays open until you press Enter", out)
            report = wpdesk.parse_report(out)
            self.assertTrue(report["result"].startswith("1 "), out)
            with Image.open(wpdesk.unix_path(wpdesk.written_file(report), prefix)) as tile:
                expected = wpdesk.tiled(tile, (800, 600))
            capture = tmp / "screen.png"
            # The desktop fills the screen, and the wallpaper stays while show waits.
            subprocess.run(["/usr/bin/import", "-display", screen.display, "-window", "root", str(capture)],
                           check=True)
            with Image.open(capture) as im:
                shown = im.convert("RGB")
            self.assertTrue(same(shown, expected), first_difference(shown, expected))
            rest, err = proc.communicate("\n", timeout=60)
            self.assertEqual(proc.returncode, 0, out + rest + err)
        finally:
            watchdog.cancel()
            if proc.poll() is None:
                proc.kill()
                proc.communicate()
            subprocess.run(["wineserver", "-k"], env=dict(os.environ, WINEPREFIX=str(prefix)),
                           capture_output=True)
            screen.stop()
            shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    testmain.main(verbosity=2)
