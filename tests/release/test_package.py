#!/usr/bin/python3
"""The release as a Windows user meets it: the archives of scripts/package unpacked into a
folder with a blank in its name and run on a Wine prefix made for this test alone; the
version resource of every binary as Windows reads it; the packaged binaries' exports,
imports and flags as objdump -p shows them; the symbols that a crash address is read with;
and the SDK as a host vendor meets it: a C program compiled against the packaged headers
with the C compiler, linked through the packaged import definitions, that loads the module
and applies a buffer. WP_PACKAGE_ARCH names the package tested: win32 (the 32-bit set, under
WoW64 in a 64-bit prefix) or win64."""

import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile
import zlib
from pathlib import Path

TOP = Path(os.environ.get("WP_SOURCE_DIR") or Path(__file__).resolve().parents[2])
BUILD = Path(os.environ.get("WP_BINARY_DIR") or TOP / "build")
VERSION = os.environ.get("WP_VERSION", "")
sys.path.insert(0, str(TOP / "scripts"))
import testmain  # noqa: E402
import wpdesk  # noqa: E402
from wpdesk import Image, same, first_difference  # noqa: E402

ARCH = os.environ.get("WP_PACKAGE_ARCH", "win32")
WIN64 = ARCH == "win64"
TRIPLET = "x86_64-w64-mingw32" if WIN64 else "i686-w64-mingw32"
# The build of the package's set, and the other set's, whose module a host of this kind
# must not load.
ARCH_BUILD = BUILD / "win64" if WIN64 else BUILD
OTHER_BUILD = BUILD if WIN64 else BUILD / "win64"
OBJDUMP = TRIPLET + "-objdump"
CC = TRIPLET + "-gcc"
DLLTOOL = TRIPLET + "-dlltool"
ADDR2LINE = TRIPLET + "-addr2line"
PRODUCT = "Wallpaper module"

STAND_INS = ["q32Base.dll", "q32File.dll", "q32Comm.dll", "Q32cfg.dll", "CommonUI.dll"]
BINARIES = ["plugin/wallpaper.dll", "reference-host/wphost.exe", "reference-host/wallpaper.dll"] + [
    "reference-host/" + name for name in STAND_INS]
TEXTS = ["README.txt", "LICENSE.txt", "NOTICES.txt", "GPL-3.txt"]
# What a host compiles and links against: every header and import definition of sdk/, the
# module's import definitions, the interface document and the sample host, each with its
# source in the repository; and the import libraries made from the .def files.
SDK_SOURCES = {"sdk/" + p.name: p for p in sorted((TOP / "sdk").iterdir()) if p.suffix in (".h", ".def")}
SDK_SOURCES.update({"sdk/wallpaper.def": TOP / "src/entry/wallpaper.def", "sdk/INTERFACE.md": TOP / "sdk/INTERFACE.md"})
SDK_SOURCES.update({"sdk/sample/" + p.name: p for p in sorted((TOP / "sdk/sample").iterdir())})
SDK = sorted(SDK_SOURCES)
LIBRARIES = ["wallpaper", "q32base", "q32file", "q32comm", "q32cfg"]
IMPORT_LIBRARIES = sorted(["sdk/lib/lib%s.dll.a" % n for n in LIBRARIES] + ["sdk/lib/%s.lib" % n for n in LIBRARIES])
# Every Windows since 7 has these; the module may import nothing else but the host's own.
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "comctl32.dll",
               "comdlg32.dll", "shell32.dll", "ole32.dll", "oleaut32.dll", "msvcrt.dll",
               "version.dll", "windowscodecs.dll", "msimg32.dll"}
HOST_DLLS = {name.lower() for name in STAND_INS}


class Release:
    tmp = None
    package = None     # the unpacked archive, symbols unpacked over it
    zips = {}
    prefix = None
    screen = None


def setUpModule():
    if not re.fullmatch(r"\d+\.\d+\.\d+", VERSION):
        raise RuntimeError("WP_VERSION is %r: run this test through ctest" % VERSION)
    Release.tmp = Path(tempfile.mkdtemp(prefix="wp-release-"))
    out = Release.tmp / "dist"
    subprocess.run(["/usr/bin/python3", str(TOP / "scripts" / "package.py"), "--build", str(BUILD),
                    "--out", str(out), "--arch", ARCH, "--any-build-type"], check=True,
                   stdout=subprocess.DEVNULL)
    base = "wallpaper-%s-%s" % (VERSION, ARCH)
    Release.zips = {"main": out / (base + ".zip"), "symbols": out / (base + "-symbols.zip")}
    # Both archives unpack into the one folder of the package's name.
    Release.package = Release.tmp / "Wallpaper module" / base
    for path in Release.zips.values():
        with zipfile.ZipFile(path) as z:
            z.extractall(Release.package.parent)
    # A prefix of its own: nothing of the build's prefix (its DLL overrides, files in its
    # Windows directory) can help the package run.
    Release.prefix = wpdesk.wine_prefix(Release.tmp / "prefix")
    # And a screen of its own: making a prefix shows windows of Wine's, which must not
    # take the focus from the tests that drive dialogs on the shared screen.
    Release.screen = wpdesk.Screen().start()


def tearDownModule():
    if Release.prefix and Release.prefix.exists():
        env = dict(os.environ, WINEPREFIX=str(Release.prefix))
        subprocess.run(["wineserver", "-k"], env=env, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=env, stderr=subprocess.DEVNULL)
    if Release.screen:
        Release.screen.stop()
    if Release.tmp:
        shutil.rmtree(Release.tmp, ignore_errors=True)


def wine(*args):
    """Runs a Windows program in the test's prefix, from a folder that holds none of the
    package's files."""
    cmd = [str(TOP / "scripts" / "wine-run"), "--prefix=" + str(Release.prefix)] + [str(a) for a in args]
    env = dict(os.environ, DISPLAY=Release.screen.display)
    return subprocess.run(cmd, cwd=Release.tmp, env=env, capture_output=True, text=True, timeout=180)


def objdump(path, *options):
    return subprocess.run([OBJDUMP, *options, str(path)], check=True, capture_output=True,
                          text=True).stdout


def pe_header(path):
    """{"subsystem", "characteristics" (names), "imports", "exports", "sections"} of a PE file."""
    text = objdump(path, "-p")
    info = {"imports": [], "exports": [], "characteristics": set()}
    info["subsystem"] = re.search(r"^Subsystem\s+\w+\s+\((.*)\)", text, re.M).group(1)
    block = re.search(r"^DllCharacteristics\s+\w+\n((?:\t\t+\S.*\n)*)", text, re.M).group(1)
    info["characteristics"] = set(block.split())
    info["imports"] = re.findall(r"^\tDLL Name: (\S+)", text, re.M)
    names = re.search(r"\[Ordinal/Name Pointer\] Table\n((?:\t\[.*\n)*)", text)
    if names:
        info["exports"] = re.findall(r"\]\s+(\S+)", names.group(1))
        info["export_rvas"] = [int(rva, 16) for rva in
                               re.findall(r"\+base\[\s*\d+\]\s+([0-9a-f]+) Export RVA", text)]
    info["image_base"] = int(re.search(r"^ImageBase\s+([0-9a-f]+)", text, re.M).group(1), 16)
    info["sections"] = re.findall(r"^\s*\d+ (\S+)\s+[0-9a-f]{8}", objdump(path, "-h"), re.M)
    return info


def debuglink(path):
    """(file name, CRC) from the .gnu_debuglink section of PATH."""
    dump = objdump(path, "-s", "-j", ".gnu_debuglink")
    # Each line: the address, up to 16 bytes in four groups of hex (35 columns), the text.
    data = b"".join(bytes.fromhex(m.group(1)[:35].replace(" ", ""))
                    for m in re.finditer(r"^ [0-9a-f]+ (.*)$", dump, re.M))
    name = data.split(b"\0", 1)[0].decode()
    # The CRC follows the name, its NUL and padding to four bytes.
    return name, int.from_bytes(data[-4:], "little")


def read_versions(paths):
    """{path: {key: value}} as verinfo prints them, read by Windows in the test's prefix."""
    run = wine(ARCH_BUILD / "bin" / "verinfo.exe", *[wpdesk.win_path(p) for p in paths])
    versions, current = {}, None
    for line in run.stdout.splitlines():
        key, _, value = line.partition(": ")
        if key == "file":
            current = versions.setdefault(value, {})
        elif current is not None:
            current[key] = value
    return run, versions


class Contents(unittest.TestCase):
    maxDiff = None

    def names(self, which):
        """The archive's entries below its one folder, which every entry is in."""
        folder = Release.package.name + "/"
        with zipfile.ZipFile(Release.zips[which]) as z:
            names = z.namelist()
        self.assertEqual([n for n in names if not n.startswith(folder)], [], "outside " + folder)
        return sorted(n[len(folder):] for n in names)

    def test_the_two_archives_hold_what_a_user_copies(self):
        self.assertEqual(self.names("main"), sorted(BINARIES + TEXTS + SDK + IMPORT_LIBRARIES + ["SHA256SUMS"]))
        self.assertIn("sdk/wallpaper_plugin.h", SDK)
        for path, source in SDK_SOURCES.items():
            self.assertEqual((Release.package / path).read_bytes().replace(b"\r\n", b"\n"),
                             source.read_bytes(), path)
        self.assertEqual(self.names("symbols"),
                         sorted([b + ".debug" for b in BINARIES] + ["SHA256SUMS-symbols"]))
        self.assertEqual(sorted(p.name for p in (Release.package / "plugin").iterdir()),
                         ["wallpaper.dll", "wallpaper.dll.debug"])
        self.assertEqual((Release.package / "plugin/wallpaper.dll").read_bytes(),
                         (Release.package / "reference-host/wallpaper.dll").read_bytes())

    def test_checksums_cover_every_file(self):
        for which, sums in (("main", "SHA256SUMS"), ("symbols", "SHA256SUMS-symbols")):
            with self.subTest(which):
                listed = {}
                for line in (Release.package / sums).read_text().splitlines():
                    digest, name = line.split("  ", 1)
                    self.assertNotIn(name, listed, line)
                    listed[name] = digest
                self.assertEqual(sorted(listed), [n for n in self.names(which) if n != sums])
                for name, digest in listed.items():
                    self.assertEqual(hashlib.sha256((Release.package / name).read_bytes()).hexdigest(),
                                     digest, name)

    def test_texts_read_on_windows(self):
        for name in TEXTS + SDK:
            with self.subTest(name):
                data = (Release.package / name).read_bytes()
                self.assertEqual(data.count(b"\n"), data.count(b"\r\n"), "a line without CR")
                data.decode("utf-8")
        readme = (Release.package / "README.txt").read_text()
        self.assertIn(VERSION, readme)
        for path in BINARIES + TEXTS + SDK + IMPORT_LIBRARIES + ["SHA256SUMS", "SHA256SUMS-symbols"]:
            self.assertIn(Path(path).name, readme, "README.txt says nothing of " + path)
        for command in ("wphost apply", "wphost dialog", "wphost panel", "wphost --version",
                        "wine explorer /desktop=", "db.hlp", "wallpaper-%s-%s" % (VERSION, ARCH),
                        "clang --target=" + TRIPLET, TRIPLET + "-gcc -std=c99", "sserife.fon",
                        "drive_c/windows/Fonts", "beside your program", "Never put them beside a real host",
                        # which package goes with which host
                        "wallpaper-%s-win32\n      for a 32-bit host" % VERSION,
                        "wallpaper-%s-win64\n      for a 64-bit host" % VERSION,
                        "A 64-bit host loads only\nthe 64-bit module"):
            self.assertIn(command, readme)
        self.assertNotIn("@", readme.replace("@VERSION@", ""), "a placeholder left")
        self.assertIn("MIT License", (Release.package / "LICENSE.txt").read_text())
        notices = (Release.package / "NOTICES.txt").read_text()
        for passage in ("GCC RUNTIME LIBRARY EXCEPTION", "libstdc++", "mingw-w64-crt/",
                        "mingw-w64-libraries/winpthreads/*", "License: ZPL-2.1", "Sean Barrett"):
            self.assertIn(passage, notices)


class Binaries(unittest.TestCase):
    def test_the_module_exports_two_functions_and_imports_no_runtime(self):
        info = pe_header(Release.package / "plugin/wallpaper.dll")
        self.assertEqual(sorted(info["exports"]), ["SetJX2WallPaper", "SetWallPaper"])
        imports = {name.lower() for name in info["imports"]}
        self.assertEqual(imports - SYSTEM_DLLS - HOST_DLLS, set())
        self.assertTrue(HOST_DLLS & imports, imports)

    def test_every_binary_is_stripped_relocatable_and_names_its_symbols(self):
        for path in BINARIES:
            with self.subTest(path):
                binary = Release.package / path
                info = pe_header(binary)
                self.assertLessEqual({"DYNAMIC_BASE", "NX_COMPAT"}, info["characteristics"])
                # A program may use all of a 32-bit process's 4 GB, as a current host does;
                # every 64-bit image may lie anywhere, above 4 GB too.
                if WIN64:
                    self.assertIn("large address aware", objdump(binary, "-p"))
                    self.assertIn("HIGH_ENTROPY_VA", info["characteristics"])
                else:
                    self.assertEqual("large address aware" in objdump(binary, "-p"), path.endswith(".exe"))
                self.assertIn("(PE32+)" if WIN64 else "(PE32)", objdump(binary, "-p"))
                # A console for the program, none for a DLL.
                self.assertEqual(info["subsystem"], "Windows CUI" if path.endswith(".exe") else "Windows GUI")
                imports = {name.lower() for name in info["imports"]}
                self.assertEqual(imports - SYSTEM_DLLS - HOST_DLLS, set(), "needs a DLL a user lacks")
                self.assertEqual([s for s in info["sections"] if s.startswith(".debug")], [])
                name, crc = debuglink(binary)
                self.assertEqual(name, binary.name + ".debug")
                debug = binary.with_name(name).read_bytes()
                self.assertEqual(crc, zlib.crc32(debug), "the link names another .debug file")
                self.assertIn(".debug_info", pe_header(binary.with_name(name))["sections"])

    def test_a_crash_address_in_the_module_reads_as_its_source_line(self):
        binary = Release.package / "plugin/wallpaper.dll"
        info = pe_header(binary)
        by_address = subprocess.run(
            [ADDR2LINE, "-f", "-e", str(binary) + ".debug"] +
            ["%#x" % (info["image_base"] + rva) for rva in info["export_rvas"]],
            check=True, capture_output=True, text=True).stdout.split()
        functions, places = by_address[0::2], by_address[1::2]
        self.assertEqual(sorted(functions), ["SetJX2WallPaper", "SetWallPaper"])
        for place in places:
            self.assertRegex(place, r"src/entry/exports\.cpp:\d+$")


class VersionResources(unittest.TestCase):
    def test_every_binary_carries_the_project_version(self):
        paths = [Release.package / p for p in BINARIES]
        # verinfo itself has no resource: it shows that a missing one cannot pass for one.
        control = ARCH_BUILD / "bin" / "verinfo.exe"
        run, versions = read_versions(paths + [control])
        self.assertEqual(run.returncode, 1, run.stdout + run.stderr)
        self.assertIn("error", versions[wpdesk.win_path(control)])
        descriptions = set()
        for path in paths:
            with self.subTest(path.name):
                v = versions[wpdesk.win_path(path)]
                self.assertNotIn("error", v)
                self.assertEqual(v.get("fixed file version"), VERSION + ".0", v)
                self.assertEqual(v.get("fixed product version"), VERSION + ".0", v)
                self.assertEqual(v.get("fixed file type"), "app" if path.suffix == ".exe" else "dll")
                self.assertEqual(v.get("fixed file flags"), "0")
                self.assertEqual(v.get("FileVersion"), VERSION)
                self.assertEqual(v.get("ProductVersion"), VERSION)
                self.assertEqual(v.get("OriginalFilename"), path.name)
                self.assertEqual(v.get("InternalName"), path.stem)
                self.assertEqual(v.get("ProductName"), PRODUCT)
                self.assertRegex(v.get("LegalCopyright", ""), r"^Copyright \(C\) \d{4} \S")
                self.assertTrue(v.get("FileDescription"), v)
                if "reference-host/wallpaper.dll" not in path.as_posix():
                    descriptions.add(v["FileDescription"])
        self.assertEqual(len(descriptions), len(BINARIES) - 1, "two binaries share a description")


# The records as the C client prints their layout: a 32-bit host's, and a 64-bit host's,
# whose pointers and handles take 8 bytes at natural alignment.
LAYOUT_LINES = [
    "WALLPAPERPARAMS size 40: pszPrevPaper 8 cbPrevPaper 16 nPrevTile 20 nMode 24 bFit 28 hLayout 32",
    "WALLPAPERLAYOUT size 16: wFlip 4 (2 bytes) nOffsetX 8 nOffsetY 12",
    "WALLPAPERPANELINFO size 16: hWndPanel 0 hHostInst 8",
    "FILEDATA32 size 664: main 592 bThumbnail 624 thumb 632; IMAGEINFO32 size 32: hPalette 24; "
    "FILEPARAMS32 size 56: dwCaller 48 (8 bytes)",
] if WIN64 else [
    "WALLPAPERPARAMS size 28: pszPrevPaper 4 cbPrevPaper 8 nPrevTile 12 nMode 16 bFit 20 hLayout 24",
    "WALLPAPERLAYOUT size 16: wFlip 4 (2 bytes) nOffsetX 8 nOffsetY 12",
    "WALLPAPERPANELINFO size 8: hWndPanel 0 hHostInst 4",
    "FILEDATA32 size 648: main 588 bThumbnail 616 thumb 620; IMAGEINFO32 size 28: hPalette 24; "
    "FILEPARAMS32 size 52: dwCaller 48 (4 bytes)",
]


class SdkForAHost(unittest.TestCase):
    """A host in C, built from the package alone: its headers, and an import library made
    from its q32base.def, as a vendor with mingw-w64 would."""

    WIDTH, HEIGHT = 5, 3

    @classmethod
    def setUpClass(cls):
        cls.work = Release.tmp / "a host in C"
        cls.work.mkdir()
        subprocess.run([DLLTOOL, "-d", str(Release.package / "sdk" / "q32base.def"),
                        "-l", str(cls.work / "libq32base.a")], check=True)

    def compile(self, *args):
        run = subprocess.run([CC, "-pedantic", "-Wall", "-Wextra", "-Werror",
                              "-I" + str(Release.package / "sdk"), *map(str, args)],
                             capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, run.stderr)

    def image(self):
        """The picture sdk_client.c makes, as PIL sees it."""
        im = Image.new("RGB", (self.WIDTH, self.HEIGHT))
        im.putdata([(40 * x + 1, 60 * y + 2, 11 * (x + y) + 3)
                    for y in range(self.HEIGHT) for x in range(self.WIDTH)])
        return im

    def test_the_plugin_header_alone_is_c89_and_cxx11(self):
        unit = self.work / "plugin_only.c"
        unit.write_text('#include "wallpaper_plugin.h"\n')
        for language in (["-x", "c", "-std=c89"], ["-x", "c++", "-std=c++11"]):
            with self.subTest(language[-1]):
                self.compile(*language, "-fsyntax-only", unit)

    def test_a_c_host_applies_a_buffer_through_the_module(self):
        module = Release.package / "reference-host" / "wallpaper.dll"
        image = self.image()
        # Tiled with both flips: the picture, its mirror image to the right, both upside
        # down below.
        tile = Image.new("RGB", (2 * self.WIDTH, 2 * self.HEIGHT))
        tile.paste(image, (0, 0))
        tile.paste(image.transpose(Image.Transpose.FLIP_LEFT_RIGHT), (self.WIDTH, 0))
        tile.paste(image.transpose(Image.Transpose.FLIP_TOP_BOTTOM), (0, self.HEIGHT))
        tile.paste(image.transpose(Image.Transpose.ROTATE_180), (self.WIDTH, self.HEIGHT))
        for standard in ("c99", "c11"):
            with self.subTest(standard):
                program = self.work / ("sdk_client_%s.exe" % standard)
                self.compile("-std=" + standard, TOP / "tests" / "release" / "sdk_client.c",
                             "-L" + str(self.work), "-lq32base", "-o", program)
                name = "sdk-%s.bmp" % standard
                # The program imports q32Base.dll: it is found on the path, beside the module.
                env = dict(os.environ, DISPLAY=Release.screen.display,
                           WINEPATH=wpdesk.win_path(module.parent))
                run = subprocess.run([str(TOP / "scripts" / "wine-run"), "--prefix=" + str(Release.prefix),
                                      str(program), wpdesk.win_path(module), name],
                                     cwd=Release.tmp, env=env, capture_output=True, text=True, timeout=180)
                self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
                lines = run.stdout.splitlines()
                # The first run follows whatever the prefix held; the second follows the
                # first, which tiled.
                if standard == "c99":
                    lines = [line for line in lines if not line.startswith("previous tiling ")]
                self.assertEqual(lines, LAYOUT_LINES + [
                    "modes 0 1 2 3, flips 0x0001 0x0010, operations 1 2 4",
                    "messages 1034 1035 1036 1037 1038 1124 1125",
                    "result 1",
                ] + ([] if standard == "c99" else ["previous tiling 2"]) + ["host buffer live"])
                written = Release.prefix / "drive_c" / "windows" / name
                with Image.open(written) as im:
                    self.assertTrue(same(im.convert("RGB"), tile), first_difference(im.convert("RGB"), tile))


    def test_a_host_loads_only_the_module_of_its_own_kind(self):
        # The C host of this package's kind and the other set's wallpaper.dll, with its own
        # stand-ins beside it: Windows refuses the image (ERROR_BAD_EXE_FORMAT, 193).
        program = self.work / "sdk_client_other.exe"
        self.compile("-std=c11", TOP / "tests" / "release" / "sdk_client.c", "-L" + str(self.work), "-lq32base",
                     "-o", program)
        other = OTHER_BUILD / "bin" / "wallpaper.dll"
        self.assertTrue(other.is_file(), other)
        env = dict(os.environ, DISPLAY=Release.screen.display,
                   WINEPATH=wpdesk.win_path(Release.package / "reference-host"))
        run = subprocess.run([str(TOP / "scripts" / "wine-run"), "--prefix=" + str(Release.prefix),
                              str(program), wpdesk.win_path(other), "other.bmp"],
                             cwd=Release.tmp, env=env, capture_output=True, text=True, timeout=180)
        self.assertEqual(run.returncode, 2, run.stdout + run.stderr)
        self.assertIn("cannot be loaded (error 193)", run.stderr)


def run_beside_the_stand_ins(program, *args, cwd=None, timeout=180):
    """Runs PROGRAM placed as README.txt says: in reference-host, beside wallpaper.dll and
    the stand-ins, which it finds in its own folder."""
    placed = Release.package / "reference-host" / program.name
    shutil.copyfile(program, placed)
    return subprocess.run([str(TOP / "scripts" / "wine-run"), "--prefix=" + str(Release.prefix), str(placed),
                           *map(str, args)], cwd=cwd or Release.tmp,
                          env=dict(os.environ, DISPLAY=Release.screen.display),
                          capture_output=True, text=True, timeout=timeout)


class ImportLibraries(unittest.TestCase):
    """A C host of the test's own, linked through the package's import libraries alone: with
    mingw-w64 gcc against libNAME.dll.a, and in the Microsoft way (clang in its Microsoft
    mode, lld-link) against NAME.lib, without a C runtime. It reads the stand-in q32File's
    records back through the readers that sdk/q32standin.h declares."""

    @classmethod
    def setUpClass(cls):
        cls.work = Release.tmp / "import libraries"
        cls.work.mkdir()
        shutil.copyfile(TOP / "tests/release/import_host.c", cls.work / "import_host.c")
        # The files the stand-in file library cannot read, each for its own reason.
        cls.files = Release.tmp / "unreadable"
        cls.files.mkdir()
        e2e_png = cls.files / "cut short.png"
        Image.new("RGB", (64, 48), (10, 200, 30)).save(e2e_png)
        e2e_png.write_bytes(e2e_png.read_bytes()[:60])
        jpeg = cls.files / "damaged.jpg"
        Image.new("RGB", (64, 48), (200, 20, 30)).save(jpeg, quality=90)
        data = bytearray(jpeg.read_bytes())
        # The frame header's component count: 3 becomes 9, a frame no decoder takes.
        sof = data.index(b"\xff\xc0")
        data[sof + 9] = 9
        jpeg.write_bytes(bytes(data))
        (cls.files / "a folder").mkdir()

    def check_run(self, program):
        missing = wpdesk.win_path(self.files) + "\\missing.png"
        run = run_beside_the_stand_ins(program, missing, wpdesk.win_path(self.files / "a folder"),
                                       wpdesk.win_path(self.files / "cut short.png"),
                                       wpdesk.win_path(self.files / "damaged.jpg"))
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        lines = [line.split(": ", 1)[1] for line in run.stdout.splitlines()]
        self.assertEqual(lines, [
            "result -1, 1 records {4001 3100 1 1}",
            "result -1, 1 records {4002 3100 1 1}",
            "result -1, 1 records {4010 3100 1 3}",
            "result -1, 1 records {4010 3100 1 3}",
            "result 1, 0 records",
        ])

    def test_a_host_links_the_mingw_import_libraries(self):
        program = self.work / "import_host_gcc.exe"
        build = subprocess.run([CC, "-std=c99", "-Wall", "-Wextra", "-Werror", "-I" + str(Release.package / "sdk"),
                                str(self.work / "import_host.c"), "-L" + str(Release.package / "sdk/lib"),
                                "-lwallpaper", "-lq32base", "-lq32comm", "-lshell32", "-o", str(program)],
                               capture_output=True, text=True)
        self.assertEqual(build.returncode, 0, build.stderr)
        self.check_run(program)

    def test_a_host_links_the_coff_import_libraries_with_lld_link(self):
        # Debian's clang-cl does not get through the mingw-w64 headers; clang in the
        # Microsoft mode does with GNU extensions and the x86 names they test.
        obj = self.work / "import_host.obj"
        program = self.work / "import_host_msvc.exe"
        machine = (["--target=x86_64-pc-windows-msvc", "-D_AMD64_=1", "-D__x86_64__"] if WIN64 else
                   ["--target=i686-pc-windows-msvc", "-msse2", "-D_X86_=1", "-D__i386__"])
        compiled = subprocess.run(
            ["clang", *machine, "-fgnuc-version=12", "-DIMPORT_HOST_NO_CRT", "-nostdinc", "-isystem", clang_include(), "-isystem", "/usr/share/mingw-w64/include",
             "-I" + str(Release.package / "sdk"), "-Wall", "-Werror", "-c", str(self.work / "import_host.c"),
             "-o", str(obj)], capture_output=True, text=True)
        self.assertEqual(compiled.returncode, 0, compiled.stderr)
        lib = Release.package / "sdk/lib"
        # The system's import libraries are mingw-w64's, which lld-link reads as well.
        linked = subprocess.run(
            # mingw-w64's import libraries carry no safe exception handler tables.
            ["lld-link", "/nologo", "/subsystem:console", "/entry:HostStart"] +
            ([] if WIN64 else ["/largeaddressaware", "/safeseh:no"]) +
            ["/out:" + str(program), str(obj), str(lib / "wallpaper.lib"), str(lib / "q32base.lib"),
             str(lib / "q32comm.lib"), "/libpath:/usr/%s/lib" % TRIPLET, "libkernel32.a", "libuser32.a",
             "libshell32.a"], capture_output=True, text=True)
        self.assertEqual(linked.returncode, 0, linked.stdout + linked.stderr)
        # Linked by the Microsoft linker's rules: the module's imports through its .lib.
        self.assertIn("DLL Name: wallpaper.dll", objdump(program, "-p"))
        self.check_run(program)


def clang_include():
    """clang's own headers (stddef.h and the intrinsics) for -nostdinc."""
    return subprocess.run(["clang", "-print-resource-dir"], capture_output=True, text=True,
                          check=True).stdout.strip() + "/include"


class SampleHost(unittest.TestCase):
    """sdk/sample built from the unpacked package alone, as its README.txt says, with gcc and
    with clang, and run beside the stand-ins: a file and a host buffer applied, the dialog
    cancelled with Escape, the panel's Help, Apply and Close pressed from the keyboard on a
    Wine desktop."""

    @classmethod
    def setUpClass(cls):
        cls.folder = Release.package / "sdk" / "sample"
        readme = (cls.folder / "README.txt").read_text()
        cls.lines = {}
        for compiler, start in (("gcc", TRIPLET + "-gcc -"), ("clang", "clang --target=%s " % TRIPLET)):
            # The build line as README.txt writes it, its continuation joined.
            text = readme.replace("\r\n", "\n").replace("\n        -", " -")
            line = next(l.strip() for l in text.splitlines() if l.strip().startswith(start))
            cls.lines[compiler] = line.split()
        cls.image = Release.tmp / "sample picture.png"
        Image.new("RGB", (80, 60), (30, 90, 200)).save(cls.image)

    def build(self, compiler):
        args = self.lines[compiler]
        out = args.index("-o")
        program = Release.tmp / ("sample-%s.exe" % compiler)
        args = args[:out + 1] + [str(program)] + args[out + 2:]
        run = subprocess.run(args, cwd=self.folder, capture_output=True, text=True)
        self.assertEqual(run.returncode, 0, " ".join(args) + "\n" + run.stderr)
        return program

    def test_the_sample_applies_a_file_and_a_buffer(self):
        for compiler in self.lines:
            with self.subTest(compiler):
                program = self.build(compiler)
                run = run_beside_the_stand_ins(program, "apply", wpdesk.win_path(self.image))
                self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
                self.assertRegex(run.stdout, r"^apply .*sample picture\.png: result 1, previous wallpaper ")
                written = Release.prefix / "drive_c/windows/sample.bmp"
                with Image.open(written) as im:
                    self.assertEqual(im.getpixel((0, 0))[:3], (30, 90, 200))
                run = run_beside_the_stand_ins(program, "buffer")
                self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
                self.assertEqual(run.stdout.splitlines(), ["buffer: result 1, host buffer live"])
                with Image.open(written) as im:
                    # Tiled with both flips: the 64 x 48 picture doubled each way.
                    self.assertEqual(im.size, (128, 96))

    def test_the_samples_dialog_and_panel_on_a_desktop(self):
        program = self.build("gcc")
        placed = Release.package / "reference-host" / program.name
        shutil.copyfile(program, placed)
        with wpdesk.Desktop(name="wpsample", size=(1024, 768), build=BUILD, prefix=Release.prefix) as desk:
            def start(*args):
                cmd = [str(TOP / "scripts" / "wine-run"), "--prefix=" + str(desk.prefix),
                       str(desk.bin / "deskrun.exe"), "on", desk.name, wpdesk.win_path(placed), *args]
                return subprocess.Popen(cmd, env=desk.env(), text=True, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE)

            before = desk.settle(quiet=0.5)
            proc = start("dialog", wpdesk.win_path(self.image))
            shown, _ = desk.wait_for(lambda im: not same(im, before), timeout=30)
            self.assertTrue(shown, "the sample showed nothing")
            # The host's window shows before the dialog does: Escape until the dialog has
            # it (the host's window takes no notice of the key).
            deadline = time.time() + 30
            while proc.poll() is None and time.time() < deadline:
                desk.keys("Escape")
                try:
                    proc.wait(1)
                except subprocess.TimeoutExpired:
                    pass
            out, err = proc.communicate(timeout=30)
            self.assertEqual(out.splitlines(), ["dialog: result 0 (cancelled)"], out + err)
            self.assertEqual(proc.returncode, 1)

            written = Release.prefix / "drive_c/windows/sample.bmp"
            if written.exists():
                written.unlink()
            # deskrun hands the program's output over when it ends.
            before = desk.settle(quiet=0.5)
            proc = start("panel", wpdesk.win_path(self.image))
            try:
                shown, _ = desk.wait_for(lambda im: not same(im, before), timeout=30)
                self.assertTrue(shown, "the panel did not show")
                desk.settle(quiet=1.0)
                # The panel's first control has the keyboard: back from it to Help, the last
                # but two; then Apply and Close.
                desk.keys("shift+Tab", "shift+Tab", "shift+Tab", "space")
                desk.settle(quiet=0.5)
                desk.keys("Tab", "space")
                desk.settle(quiet=0.5)
                desk.keys("Tab", "space")
                out, err = proc.communicate(timeout=60)
            finally:
                if proc.poll() is None:
                    proc.kill()
                    proc.communicate()
            self.assertEqual(out.splitlines(), [
                "panel: result 1", "panel: shown", "panel: WPM_HELP",
                "panel: WPM_QUERYAPPLY, Apply may go ahead", "panel: WPM_CLOSE"], out + err)
            self.assertEqual(proc.returncode, 0, err)
            self.assertTrue(written.exists(), "the panel's Apply wrote no wallpaper")


class RunsFromAnyFolder(unittest.TestCase):
    host = None

    @classmethod
    def setUpClass(cls):
        cls.host = Release.package / "reference-host" / "wphost.exe"
        cls.pictures = Release.tmp / "my pictures"
        cls.pictures.mkdir()

    def test_version(self):
        run = wine(self.host, "--version")
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        module = wpdesk.win_path(self.host.with_name("wallpaper.dll"))
        self.assertEqual(run.stdout.splitlines(),
                         ["wphost %s (%s)" % (VERSION, PRODUCT), "wallpaper.dll %s (%s)" % (VERSION, module)])

    def test_apply_writes_the_wallpaper_into_the_windows_directory(self):
        image = self.pictures / "a small picture.bmp"
        picture = Image.new("RGB", (37, 23))
        picture.putdata([(x * 7 % 256, y * 11 % 256, (x + y) * 5 % 256) for y in range(23) for x in range(37)])
        picture.save(image)
        run = wine(self.host, "apply", wpdesk.win_path(image), "--mode", "center", "--name", "release.bmp",
                   "--answer-boxes")
        out = run.stdout + run.stderr
        self.assertEqual(run.returncode, 0, out)
        report = wpdesk.parse_report(run.stdout)
        self.assertTrue(report["result"].startswith("1 "), out)
        self.assertEqual(report["error record"], [], out)
        self.assertEqual(report["desktop now"],
                         'wallpaper "C:\\windows\\release.bmp", TileWallPaper "0", WallpaperStyle "0"', out)
        written = Release.prefix / "drive_c" / "windows" / "release.bmp"
        with Image.open(written) as im:
            self.assertTrue(same(im.convert("RGB"), picture), first_difference(im.convert("RGB"), picture))


if __name__ == "__main__":
    testmain.main(verbosity=2)
