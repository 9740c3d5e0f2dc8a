#!/usr/bin/python3
"""Gathers the release from a finished build (scripts/package builds first).

    package.py [--build DIR] [--out DIR] [--arch win32|win64] [--any-build-type]

Writes, for 32-bit hosts, OUT/wallpaper-VERSION-win32.zip and
OUT/wallpaper-VERSION-win32-symbols.zip from the 32-bit build in BUILD, and for 64-bit
hosts OUT/wallpaper-VERSION-win64.zip and OUT/wallpaper-VERSION-win64-symbols.zip from
the 64-bit build in BUILD/win64 (OUT defaults to BUILD/dist; --arch makes one of them
only), and prints their paths. The binaries and their folders come from each build's
release/manifest.txt, which CMake writes from the project version and the table in
cmake/release.cmake. Each binary is stripped; its debug information and symbols
go into FILE.debug, which the binary names, with its checksum, in a .gnu_debuglink
section. The package's sdk folder holds the headers, import definitions and interface
document of sdk/, the module's import definitions, import libraries for mingw-w64 and for
the Microsoft linker made from every .def for the package's architecture (sdk/lib), and the
sample host (sdk/sample). The two archives of one architecture unpack into one folder,
wallpaper-VERSION-win32 or wallpaper-VERSION-win64. A bad argument ends the script with a
one-line reason and exit status 64.
"""

import argparse
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile
from pathlib import Path

TOP = Path(__file__).resolve().parent.parent
# Import libraries from the .def files: mingw-w64's format, and the Microsoft linker's
# (a COFF import library, as Debian's LLVM tools make one).
LLVM_DLLTOOL = "llvm-dlltool"
DOC = Path("/usr/share/doc")
GPL3 = Path("/usr/share/common-licenses/GPL-3")
STB_PACKAGE = "libstb-dev"


class Arch:
    """One architecture's package: its build below BUILD, its tools, the machine that
    llvm-dlltool names, and the Debian packages whose copyright files hold the terms of
    what every binary links statically (-static-libgcc -static-libstdc++ -static)."""

    def __init__(self, name, subdir, triplet, machine, debian, bits, cpu, lib_machine):
        self.name, self.subdir, self.triplet, self.machine = name, subdir, triplet, machine
        self.bits, self.cpu, self.lib_machine = bits, cpu, lib_machine
        self.objcopy, self.strip = triplet + "-objcopy", triplet + "-strip"
        self.dlltool = triplet + "-dlltool"
        self.gcc_package = "gcc-mingw-w64-%s-posix" % debian
        self.mingw_package = "mingw-w64-%s-dev" % debian


ARCHES = {
    "win32": Arch("win32", "", "i686-w64-mingw32", "i386", "i686", "32", "x86, i686", "x86"),
    "win64": Arch("win64", "win64", "x86_64-w64-mingw32", "i386:x86-64", "x86-64", "64", "x64, x86-64", "x64"),
}


class PackageError(Exception):
    pass


def read_manifest(build):
    """(version, build type, [(folder, file name)]) from the build's manifest."""
    path = build / "release" / "manifest.txt"
    if not path.is_file():
        raise PackageError("%s is missing: configure and build first (scripts/build)" % path)
    version, files = None, []
    for line in path.read_text().splitlines():
        key, _, value = line.partition(" ")
        if key == "version":
            version = value
        elif line.strip():
            files.append((key, value))
    if not version or not files:
        raise PackageError("%s names no version or no files" % path)
    return version, files


def build_type(build):
    for line in (build / "CMakeCache.txt").read_text().splitlines():
        if line.startswith("CMAKE_BUILD_TYPE:"):
            return line.partition("=")[2]
    return ""


def run(*args):
    done = subprocess.run([str(a) for a in args], capture_output=True, text=True)
    if done.returncode != 0:
        raise PackageError("%s failed: %s" % (" ".join(map(str, args)), done.stderr.strip()))


def strip_into(arch, source, binary, debug):
    """BINARY: SOURCE stripped, naming DEBUG, which holds what was stripped."""
    run(arch.objcopy, "--only-keep-debug", source, debug)
    run(arch.strip, "--strip-all", "-o", binary, source)
    # objcopy stores the base name and the CRC of the file it reads here.
    run(arch.objcopy, "--add-gnu-debuglink=%s" % debug, binary)


def package_version(name):
    done = subprocess.run(["dpkg-query", "-W", "-f=${Version}", name], capture_output=True, text=True)
    return done.stdout.strip() if done.returncode == 0 else "unknown"


def copyright_file(package):
    path = DOC / package / "copyright"
    if not path.is_file():
        raise PackageError("%s is missing: is %s installed?" % (path, package))
    return path.read_text(encoding="utf-8")


def between(text, start, end, source):
    """The lines of TEXT from the one that starts with START up to the one before END."""
    begin = text.find(start)
    stop = text.find(end, begin + 1) if begin >= 0 else -1
    if begin < 0 or stop < 0:
        raise PackageError("%s no longer has the passage from %r to %r" % (source, start, end))
    return text[begin:stop].rstrip() + "\n"


def dep5_paragraphs(text):
    """The paragraphs of a machine-readable copyright file, each as its text."""
    paragraphs, current = [], []
    for line in text.splitlines():
        if line.strip():
            current.append(line)
        elif current:
            paragraphs.append("\n".join(current))
            current = []
    if current:
        paragraphs.append("\n".join(current))
    return paragraphs


def dep5_field(paragraph, name):
    """The value of field NAME: its first line and the continuation lines after it."""
    lines = paragraph.splitlines()
    for i, line in enumerate(lines):
        if line.startswith(name + ":"):
            value = [line[len(name) + 1:].strip()]
            for more in lines[i + 1:]:
                if not more[:1].isspace():
                    break
                value.append(more.strip())
            return value
    return None


def license_names(first_line):
    names = first_line.replace(",", " ").split()
    return {n for n in names if n not in ("or", "and")}


def dep5_select(text, wanted, source):
    """The Files paragraphs of TEXT that cover a path WANTED(pattern) accepts, and the
    stand-alone License paragraphs they refer to."""
    paragraphs = dep5_paragraphs(text)
    kept, names = [], set()
    for p in paragraphs:
        files = dep5_field(p, "Files")
        if files and any(wanted(pattern) for line in files for pattern in line.split()):
            kept.append(p)
            names |= license_names(dep5_field(p, "License")[0])
    # A licence whose text a kept paragraph already holds needs no second copy.
    inline = set()
    for p in kept:
        licence = dep5_field(p, "License")
        if len(licence) > 1:
            inline |= license_names(licence[0])
    for p in paragraphs:
        licence = dep5_field(p, "License")
        if dep5_field(p, "Files") is None and licence and licence[0] in names - inline:
            kept.append(p)
    if not kept:
        raise PackageError("%s has no paragraph for the files linked in" % source)
    return "\n\n".join(kept) + "\n"


def mingw_runtime(pattern):
    # The C runtime and winpthreads; not the profiling runtime (no -pg here) nor the tests.
    # "*" is the mingw-w64 project's own default.
    if pattern == "*":
        return True
    if pattern.startswith("mingw-w64-crt/"):
        return not pattern.startswith("mingw-w64-crt/profile/")
    return pattern.startswith("mingw-w64-libraries/winpthreads/") and "tests" not in pattern


def notices(arch):
    GCC_PACKAGE, MINGW_PACKAGE = arch.gcc_package, arch.mingw_package
    gcc = copyright_file(GCC_PACKAGE)
    gcc_source = DOC / GCC_PACKAGE / "copyright"
    mingw = copyright_file(MINGW_PACKAGE)
    stb = copyright_file(STB_PACKAGE)
    parts = [
        "Notices of the code linked into the binaries of this package",
        "=============================================================",
        "",
        "wallpaper.dll, wphost.exe and the stand-in DLLs are each linked statically with",
        "the GCC runtime libraries (libgcc, libstdc++), the mingw-w64 runtime and",
        "winpthreads, so that they need no DLLs beyond Windows' own and the host's.",
        "q32Base.dll also holds stb_image_resize of the stb libraries. Their terms follow,",
        "as the copyright files of the Debian packages they were built from give them.",
        "",
        "",
        "GCC runtime libraries: libgcc and libstdc++",
        "-------------------------------------------",
        "(Debian package %s %s; the GNU General Public License, version 3, is in" % (
            GCC_PACKAGE, package_version(GCC_PACKAGE)),
        "GPL-3.txt beside this file)",
        "",
        between(gcc, "GCC is Copyright", "Files that have exception clauses", gcc_source),
        between(gcc, "The following runtime libraries are licensed", "The libbacktrace library",
                gcc_source),
        between(gcc, "GCC RUNTIME LIBRARY EXCEPTION", "libquadmath/", gcc_source),
        "",
        "mingw-w64 runtime and winpthreads",
        "---------------------------------",
        "(Debian package %s %s)" % (MINGW_PACKAGE, package_version(MINGW_PACKAGE)),
        "",
        dep5_select(mingw, mingw_runtime, DOC / MINGW_PACKAGE / "copyright"),
        "",
        "stb: stb_image_resize.h, in q32Base.dll",
        "---------------------------------------",
        "(Debian package %s %s)" % (STB_PACKAGE, package_version(STB_PACKAGE)),
        "",
        dep5_select(stb, lambda pattern: pattern == "*", DOC / STB_PACKAGE / "copyright"),
    ]
    return "\n".join(parts)


# The module's import definitions, as it is linked.
MODULE_DEF = TOP / "src" / "entry" / "wallpaper.def"


def sdk_files():
    """What a host compiles and links against: (path in the package's sdk folder, source)
    for the plug-in's and the host libraries' headers, the import definitions of the
    module and of the libraries, the interface document and the sample host."""
    sdk = TOP / "sdk"
    files = [(p.name, p) for p in sorted(sdk.glob("*.h")) + sorted(sdk.glob("*.def"))]
    files += [("wallpaper.def", MODULE_DEF), ("INTERFACE.md", sdk / "INTERFACE.md")]
    files += [("sample/" + p.name, p) for p in sorted((sdk / "sample").iterdir())]
    for _, path in files:
        if not path.is_file():
            raise PackageError("%s is missing" % path)
    return files


def import_libraries(arch, sdk, lib):
    """Into LIB: libNAME.dll.a (mingw-w64) and NAME.lib (the Microsoft linker's) for every
    NAME.def in SDK, for ARCH's machine."""
    lib.mkdir()
    for definition in sorted(sdk.glob("*.def")):
        run(arch.dlltool, "-d", definition, "-l", lib / ("lib%s.dll.a" % definition.stem))
        run(LLVM_DLLTOOL, "-m", arch.machine, "-d", definition, "-l", lib / (definition.stem + ".lib"))


def windows_text(text):
    """Text with CRLF line ends, as Windows' editors expect."""
    return text.replace("\r\n", "\n").replace("\n", "\r\n").encode("utf-8")


def sha256sums(root):
    lines = []
    for path in sorted(p for p in root.rglob("*") if p.is_file()):
        digest = hashlib.sha256(path.read_bytes()).hexdigest()
        lines.append("%s  %s\n" % (digest, path.relative_to(root).as_posix()))
    return "".join(lines)


def write_zip(root, target):
    """Zips the tree ROOT into TARGET under one folder of ROOT's name, entries sorted,
    stamped with SOURCE_DATE_EPOCH when it is set (else now)."""
    stamp = time.gmtime(int(os.environ.get("SOURCE_DATE_EPOCH", time.time())))[:6]
    stamp = max(stamp, (1980, 1, 1, 0, 0, 0))
    partial = target.with_suffix(".zip.part")
    with zipfile.ZipFile(partial, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        for path in sorted(root.rglob("*")):
            if path.is_file():
                info = zipfile.ZipInfo(path.relative_to(root.parent).as_posix(), stamp)
                info.compress_type = zipfile.ZIP_DEFLATED
                info.external_attr = 0o644 << 16
                z.writestr(info, path.read_bytes())
    partial.replace(target)


def make(arch, top_build, out, any_build_type=False):
    build = top_build / arch.subdir if arch.subdir else top_build
    version, files = read_manifest(build)
    kind = build_type(build)
    if kind != "Release" and not any_build_type:
        raise PackageError("the build in %s is of type %r; a release is made from Release" % (build, kind))
    base = "wallpaper-%s-%s" % (version, arch.name)
    out.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="wp-package-") as tmp:
        tmp = Path(tmp)
        stripped = tmp / "stripped"
        stripped.mkdir()
        for name in sorted({name for _, name in files}):
            source = build / "bin" / name
            if not source.is_file():
                raise PackageError("%s is missing: build first (scripts/build)" % source)
            strip_into(arch, source, stripped / name, stripped / (name + ".debug"))

        # Both unpack into one folder of the package's name: the symbols land beside their
        # binaries.
        main, symbols = tmp / "main" / base, tmp / "symbols" / base
        for folder, name in files:
            for tree, suffix in ((main, ""), (symbols, ".debug")):
                (tree / folder).mkdir(parents=True, exist_ok=True)
                shutil.copyfile(stripped / (name + suffix), tree / folder / (name + suffix))
        readme = (TOP / "scripts" / "package_readme.txt").read_text(encoding="utf-8")
        for key, value in (("VERSION", version), ("ARCH", arch.name), ("BITS", arch.bits),
                           ("CPU", arch.cpu), ("TRIPLET", arch.triplet),
                           ("LLVMMACHINE", arch.machine), ("LIBMACHINE", arch.lib_machine)):
            readme = readme.replace("@%s@" % key, value)
        (main / "README.txt").write_bytes(windows_text(readme))
        (main / "LICENSE.txt").write_bytes(windows_text((TOP / "LICENSE").read_text(encoding="utf-8")))
        (main / "NOTICES.txt").write_bytes(windows_text(notices(arch)))
        (main / "GPL-3.txt").write_bytes(windows_text(GPL3.read_text(encoding="utf-8")))
        (main / "sdk" / "sample").mkdir(parents=True)
        for name, source in sdk_files():
            (main / "sdk" / name).write_bytes(windows_text(source.read_text(encoding="utf-8")))
        import_libraries(arch, main / "sdk", main / "sdk" / "lib")
        # The symbols are unpacked over the package: their list needs a name of its own.
        for tree, sums in ((main, "SHA256SUMS"), (symbols, "SHA256SUMS-symbols")):
            (tree / sums).write_text(sha256sums(tree))

        written = []
        for tree, archive in ((main, base), (symbols, base + "-symbols")):
            target = out / (archive + ".zip")
            write_zip(tree, target)
            written.append(target)
    return written


EXIT_USAGE = 64


class Arguments(argparse.ArgumentParser):
    """A parser whose complaints are one line and exit status 64, as the scripts' are."""

    def error(self, message):
        print("package.py: %s (package.py --help lists the options)" % message, file=sys.stderr)
        sys.exit(EXIT_USAGE)


def main():
    parser = Arguments(prog="scripts/package.py", description=__doc__.splitlines()[0],
                       epilog="scripts/package installs what is missing and builds first, then runs this.")
    parser.add_argument("--build", type=Path, default=Path(os.environ.get("WP_BUILD") or TOP / "build"))
    parser.add_argument("--out", type=Path, help="where the archives go (default BUILD/dist)")
    parser.add_argument("--arch", choices=sorted(ARCHES), help="one package only (default both)")
    parser.add_argument("--any-build-type", action="store_true",
                        help="package a build that is not of type Release (for the tests)")
    args = parser.parse_args()
    build = args.build.resolve()
    try:
        written = []
        for name in [args.arch] if args.arch else sorted(ARCHES):
            written += make(ARCHES[name], build, (args.out or build / "dist").resolve(), args.any_build_type)
    except PackageError as e:
        print("package: %s" % e, file=sys.stderr)
        return 1
    for path in written:
        with zipfile.ZipFile(path) as z:
            count = len(z.namelist())
        print("%s (%d files, %d KB)" % (path, count, (path.stat().st_size + 1023) // 1024))
    return 0


if __name__ == "__main__":
    sys.exit(main())
