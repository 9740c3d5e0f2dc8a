#!/usr/bin/python3
"""The module run as a user who may not write into the Windows directory, as on current
Windows without elevation: wphost runs as nobody, with a Wine prefix and a home folder of
nobody's own, on a 1024 x 768 Wine desktop. Wine honours file modes for a user who is not
root, so with the prefix's C:\\windows made read-only a file cannot be created there
(error 5, access denied). Each mode then writes its wallpaper into the module's folder
under the user's local application data: the call succeeds without a box, the desktop
settings name the file, the captured desktop shows it, and it is byte for byte what the
writable Windows directory receives with the same settings. Then the same with a profile
folder whose name code page 1252 cannot spell (Wine runs with a UTF-8 locale, without
which it cannot make such folders)."""

import os
import shutil
import time
import unittest

import e2esupport as e2e
import testmain  # in scripts/, which e2esupport puts on the path
from e2esupport import Session, magick, sample

USER = "nobody"
MODES = [
    ("center", ("--mode", "center")),
    ("center-fit", ("--mode", "center", "--fit")),
    ("tile-fit-hv", ("--mode", "tile", "--fit", "--flip", "hv")),
    ("user", ("--mode", "user", "--offset", "37,411")),
]
SHELL_FOLDERS = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders"
# A local application data folder in Cyrillic and Chinese.
FOREIGN_LOCAL = "C:\\users\\%s\\\u041b\u043e\u043a\u0430\u043b\u044c\u043d\u044b\u0435 \u7528\u6237" % USER


def setUpModule():
    if os.geteuid() != 0:
        raise unittest.SkipTest("running Wine as %s needs root" % USER)
    Session.open("e2enobody", user=USER, lang="C.UTF-8")


def tearDownModule():
    Session.close()


def windows_dir():
    return e2e.windows_file("")


def drive_c(*parts):
    return Session.desk.prefix.joinpath("drive_c", *parts)


class ReadOnlyWindowsDirectory:
    """C:\\windows of the prefix without write permission while it lives."""

    def __enter__(self):
        os.chmod(windows_dir(), 0o555)
        return self

    def __exit__(self, *exc):
        os.chmod(windows_dir(), 0o755)


class UnprivilegedTest(e2e.DesktopTest):
    def apply_mode(self, mode, args, folder, label):
        """Applies a mode and checks the call, the folder and the desktop; returns the
        file's bytes and wphost's report."""
        status, report, output = e2e.apply(sample(), *args)
        self.assertApplied(status, report, output)
        written = e2e.wpdesk.written_file(report)
        self.assertIsNotNone(written, output)
        path = e2e.wpdesk.unix_path(written, Session.desk.prefix)
        self.assertEqual(path, folder / e2e.NAME, output)
        # The file itself, apart from the desktop's read-back: SystemParametersInfo takes
        # the path of a file that does not exist as well.
        self.assertTrue(path.is_file(), output)
        self.assertIn('wallpaper "%s"' % written, report["desktop now"], output)
        self.assertIn('WallpaperStyle "0"', report["desktop now"], output)
        # No temporary of the writer in the folder, no probe in the Windows directory.
        self.assertEqual(sorted(p.name for p in folder.glob("~*.tmp")), [], output)
        self.assertEqual(sorted(p.name for p in windows_dir().glob("~wpd*.tmp")), [], output)
        self.assertDesktopShows(self.desktop_for(path, mode), label)
        return path.read_bytes(), report

    @staticmethod
    def desktop_for(path, mode):
        """What the desktop must show for the file at path in the mode."""
        if mode == "center":
            return magick("-size", "%dx%d" % e2e.SIZE, "xc:" + e2e.colour(Session.background), path,
                          "-gravity", "center", "-composite")
        if mode.startswith("tile"):
            return e2e.wpdesk.tiled(e2e.open_rgb(path), e2e.SIZE)
        return e2e.open_rgb(path)  # screen-sized

    def test_each_mode_goes_to_the_user_folder_when_the_windows_directory_is_read_only(self):
        user_folder = drive_c("users", USER, "AppData", "Local", "Wallpaper")
        # A style another program left, which would stretch or crop the file.
        Session.desk.set("WallpaperStyle=10")
        written = {}
        with ReadOnlyWindowsDirectory():
            for label, args in MODES:
                with self.subTest(mode=label, windows="read-only"):
                    written[label], report = self.apply_mode(label, args, user_folder, label + "-read-only")
                    self.assertTrue(report["file folder"].startswith("per-user folder "), report["file folder"])
                    self.assertFalse(e2e.windows_file(e2e.NAME).exists())
        for label, args in MODES:
            with self.subTest(mode=label, windows="writable"):
                data, report = self.apply_mode(label, args, windows_dir(), label + "-writable")
                self.assertTrue(report["file folder"].startswith("Windows directory "), report["file folder"])
                self.assertTrue(data == written.get(label), "%s: the two files differ" % label)

    def test_a_replacement_the_rights_refuse_goes_to_the_user_folder_at_once(self):
        """A Windows directory everyone may write (1777, another user's), holding a
        wallpaper of that user's that everyone may write (0666): the attach chooses the
        Windows directory, but only the file's owner may replace it there. The refusal
        waits for no holder and the file goes to the user folder within a second of an
        apply that nothing refuses."""
        user_folder = drive_c("users", USER, "AppData", "Local", "Wallpaper")
        args = ("--mode", "center")
        start = time.monotonic()
        status, report, output = e2e.apply(sample(), *args)
        plain = time.monotonic() - start
        self.assertApplied(status, report, output)
        theirs = e2e.windows_file(e2e.NAME)
        theirs.unlink()
        shutil.copyfile(sample(), theirs)
        os.chown(theirs, 0, 0)
        os.chmod(theirs, 0o666)
        account = os.stat(windows_dir())
        os.chown(windows_dir(), 0, 0)
        os.chmod(windows_dir(), 0o1777)
        try:
            start = time.monotonic()
            status, report, output = e2e.apply(sample(), *args)
            took = time.monotonic() - start
        finally:
            os.chmod(windows_dir(), 0o755)
            os.chown(windows_dir(), account.st_uid, account.st_gid)
        try:
            self.assertApplied(status, report, output)
            self.assertLess(took, plain + 1.0, "the apply waited for a holder that is not there")
            self.assertTrue(report["file folder"].startswith("per-user folder "), output)
            written = e2e.wpdesk.unix_path(e2e.wpdesk.written_file(report), Session.desk.prefix)
            self.assertEqual(written, user_folder / e2e.NAME, output)
            self.assertIn('wallpaper "%s"' % e2e.wpdesk.written_file(report), report["desktop now"], output)
            self.assertEqual(theirs.read_bytes(), sample().read_bytes(), "another user's file was changed")
            self.assertEqual(e2e.writer_temporaries(windows_dir()), [], output)
        finally:
            theirs.unlink()

    def test_a_windows_directory_that_refuses_the_file_after_the_attach(self):
        """The dialog attaches the image with the Windows directory writable; by its OK the
        directory has become read-only: the file goes to the user folder, with no box."""
        user_folder = drive_c("users", USER, "AppData", "Local", "Wallpaper")
        status_file = Session.own / "dialog-status.txt"
        proc = Session.desk.start_program(
            "wphost.exe", "dialog", e2e.wpdesk.win_path(sample()), "--mode", "center", "--apply",
            "--name", e2e.NAME, "--answer-boxes", "--status", e2e.wpdesk.win_path(status_file))
        try:
            self.assertIsNotNone(e2e.wpdesk.read_status(status_file, timeout=60), "the dialog did not show")
            with ReadOnlyWindowsDirectory():
                Session.desk.keys("Return")
                stdout, stderr = proc.communicate(timeout=60)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.communicate()
        report = e2e.wpdesk.parse_report(stdout)
        output = stdout + stderr
        self.assertFalse(e2e.windows_file(e2e.NAME).exists(), output)
        self.assertApplied(proc.returncode, report, output)
        written = e2e.wpdesk.unix_path(e2e.wpdesk.written_file(report), Session.desk.prefix)
        self.assertEqual(written, user_folder / e2e.NAME, output)
        self.assertIn('wallpaper "%s"' % e2e.wpdesk.written_file(report), report["desktop now"], output)

    def test_a_name_too_long_for_the_user_folder_is_told_by_its_length(self):
        """A name that fits beside C:\\windows but beside neither spelling of the per-user
        folder: refused while the Windows directory is read-only, with the reason wphost
        finds in the folder the module took, no box and no record; taken into the Windows
        directory once it is writable again."""
        user_folder = "C:\\users\\%s\\AppData\\Local\\Wallpaper" % USER
        name = "long-" + "n" * 226 + ".bmp"
        self.assertLess(len("C:\\windows") + 1 + len(name), 260)
        with ReadOnlyWindowsDirectory():
            status, report, output = e2e.apply(sample(), "--mode", "center", name=name)
        self.assertEqual(status, 2, output)
        self.assertTrue(report["result"].startswith("-1 "), output)
        self.assertEqual(report["reason"], 'the name "%s" was refused: the per-user folder, a backslash and '
                         'the name take %d characters, and a path must stay below 260'
                         % (name, len(user_folder) + 1 + len(name)), output)
        self.assertEqual(report["message box"], [], output)
        self.assertEqual(report["error record"], [], output)
        self.assertEqual(report["file written"], "none", output)
        status, report, output = e2e.apply(sample(), "--mode", "center", name=name)
        try:
            self.assertApplied(status, report, output)
            self.assertTrue(report["file folder"].startswith("Windows directory "), output)
        finally:
            e2e.windows_file(name).unlink(missing_ok=True)

    def test_a_profile_folder_outside_the_code_page(self):
        label, args = MODES[2]
        data, _ = self.apply_mode(label, args, windows_dir(), label + "-writable")
        e2e.windows_file(e2e.NAME).unlink()
        set_local = Session.desk.wine("reg", "add", SHELL_FOLDERS, "/v", "Local AppData", "/t", "REG_EXPAND_SZ",
                                      "/d", FOREIGN_LOCAL, "/f")
        self.assertEqual(set_local.returncode, 0, set_local.stdout + set_local.stderr)
        try:
            with ReadOnlyWindowsDirectory():
                folder = drive_c("users", USER, FOREIGN_LOCAL.rsplit("\\", 1)[1], "Wallpaper")
                status, report, output = e2e.apply(sample(), *args)
                self.assertApplied(status, report, output)
                self.assertTrue((folder / e2e.NAME).is_file(), output)
                self.assertTrue((folder / e2e.NAME).read_bytes() == data, "the file differs from the writable one")
                self.assertEqual(sorted(p.name for p in folder.glob("~*.tmp")), [], output)
                # The desktop names the file by a path Wine resolves to it: its short form.
                named = report["desktop now"].split('"')[1]
                self.assertIn("~", named, output)
                resolved = Session.desk.wine("winepath", "-u", named)
                self.assertEqual(resolved.returncode, 0, resolved.stderr)
                self.assertEqual(os.path.realpath(resolved.stdout.strip()), os.path.realpath(folder / e2e.NAME))
                self.assertEqual(e2e.wpdesk.written_file(report), named, output)
                self.assertDesktopShows(self.desktop_for(folder / e2e.NAME, label), label + "-foreign-profile")
        finally:
            Session.desk.wine("reg", "add", SHELL_FOLDERS, "/v", "Local AppData", "/t", "REG_EXPAND_SZ",
                              "/d", "%USERPROFILE%\\AppData\\Local", "/f")


if __name__ == "__main__":
    testmain.main(verbosity=2)
