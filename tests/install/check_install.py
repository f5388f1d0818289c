#!/usr/bin/env python3
"""Installs a build with cmake --install into temporary folders and checks what lands where.

Usage: check_install.py CMAKE BUILD_DIR SOURCE_DIR

Two installs: into a staging DESTDIR with the prefix /usr (what a package does) and into a plain
prefix folder. Each must hold exactly the program, the desktop entry, the application icon in the
hicolor theme at every size, the AppStream metainfo (valid for appstreamcli), the manual page
(clean for groff), the README, the copyright and the change log; nothing of the tests or
benchmarks. Then the Debian package made from this build with CPack must pass lintian without an
error.
"""

import configparser
import glob
import gzip
import os
import re
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

ICON_SIZES = (16, 22, 24, 32, 48)


METAINFO = "share/metainfo/org.tarvex.tarvex.metainfo.xml"
MANPAGE = "share/man/man1/tarvex.1.gz"


def expected_files():
    """Installed path: the source file it is a copy of (a .gz path: compressed), or None."""
    files = {"bin/tarvex": None, "share/applications/tarvex.desktop": None,
             "share/doc/tarvex/README.md": "README.md",
             "share/doc/tarvex/copyright": "packaging/copyright",
             "share/doc/tarvex/changelog.gz": "packaging/changelog",
             METAINFO: "packaging/org.tarvex.tarvex.metainfo.xml",
             MANPAGE: "packaging/tarvex.1"}
    for size in ICON_SIZES:
        files["share/icons/hicolor/%dx%d/apps/tarvex.png" % (size, size)] = "resources/icons/MAINICON-%d.png" % size
    return files


def installed_files(root):
    found = set()
    for folder, _, names in os.walk(root):
        for name in names:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


def png_size(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", data[16:24])


def check_desktop_entry(path, errors):
    result = subprocess.run(["desktop-file-validate", path], capture_output=True, text=True)
    if result.returncode != 0 or result.stdout.strip():
        errors.append("desktop-file-validate: " + (result.stdout + result.stderr).strip())
    parser = configparser.ConfigParser(interpolation=None)
    parser.optionxform = str
    parser.read(path, encoding="utf-8")
    entry = parser["Desktop Entry"] if parser.has_section("Desktop Entry") else {}
    for key, value in (("Type", "Application"), ("Name", "Tarvex"), ("Exec", "tarvex"),
                       ("Icon", "tarvex"), ("Terminal", "false")):
        if entry.get(key) != value:
            errors.append("desktop entry: %s is %r, not %r" % (key, entry.get(key), value))
    if not entry.get("Comment"):
        errors.append("desktop entry: no Comment")
    # Russian desktops show the entry in Russian: a name and a comment of their own, in Cyrillic.
    for key in ("Name[ru]", "Comment[ru]"):
        if not entry.get(key):
            errors.append("desktop entry: no %s" % key)
    if not re.search("[\u0400-\u04ff]", entry.get("Comment[ru]", "")):
        errors.append("desktop entry: Comment[ru] %r is not Russian" % entry.get("Comment[ru]"))
    categories = [c for c in entry.get("Categories", "").split(";") if c]
    for category in ("Network", "Email"):
        if category not in categories:
            errors.append("desktop entry: category %s missing from %r" % (category, categories))


def check_tree(root, source, errors):
    expected = expected_files()
    found = installed_files(root)
    for rel in sorted(set(expected) - found):
        errors.append("missing: " + rel)
    for rel in sorted(found - set(expected)):
        errors.append("installed but not expected: " + rel)

    program = os.path.join(root, "bin/tarvex")
    if os.path.exists(program):
        with open(program, "rb") as f:
            if f.read(4) != b"\x7fELF":
                errors.append("bin/tarvex is not an ELF program")
        if not os.access(program, os.X_OK):
            errors.append("bin/tarvex is not executable")

    for rel, origin in expected.items():
        path = os.path.join(root, rel)
        if not os.path.exists(path):
            continue
        mode = stat.S_IMODE(os.stat(path).st_mode)
        if mode & 0o022:
            errors.append("%s is writable by others (%o)" % (rel, mode))
        if origin is None:
            continue
        if mode & 0o111:
            errors.append("%s is executable (%o)" % (rel, mode))
        with open(path, "rb") as f:
            data = f.read()
        if rel.endswith(".gz"):
            if data[4:8] != b"\0\0\0\0":
                errors.append("%s carries a time stamp (gzip -n makes it reproducible)" % rel)
            data = gzip.decompress(data)
        with open(os.path.join(source, origin), "rb") as f:
            if data != f.read():
                errors.append("%s is not a copy of %s" % (rel, origin))
        if rel.endswith(".png"):
            size = int(rel.split("/")[3].split("x")[0])
            if png_size(data) != (size, size):
                errors.append("%s is %r, not a %d x %d PNG" % (rel, png_size(data), size, size))

    desktop = os.path.join(root, "share/applications/tarvex.desktop")
    if os.path.exists(desktop):
        check_desktop_entry(desktop, errors)
    metainfo = os.path.join(root, METAINFO)
    if os.path.exists(metainfo):
        result = subprocess.run(["appstreamcli", "validate", "--no-net", "--pedantic", metainfo],
                                capture_output=True, text=True)
        if result.returncode != 0 or any(line[:2] in ("E:", "W:", "I:", "P:") for line in result.stdout.splitlines()):
            errors.append("appstreamcli validate: " + (result.stdout + result.stderr).strip())
        # The name and the summary in Russian, as software centres on a Russian desktop show them.
        component = ET.parse(metainfo).getroot()
        lang = "{http://www.w3.org/XML/1998/namespace}lang"
        for tag in ("name", "summary"):
            texts = [e.text for e in component.findall(tag) if e.get(lang) == "ru"]
            if not texts or not texts[0]:
                errors.append("metainfo: no %s in Russian" % tag)
            elif tag == "summary" and not re.search("[\u0400-\u04ff]", texts[0]):
                errors.append("metainfo: the Russian summary %r is not Russian" % texts[0])
    manpage = os.path.join(root, MANPAGE)
    if os.path.exists(manpage):
        result = subprocess.run(["groff", "-man", "-ww", "-z"], input=gzip.decompress(open(manpage, "rb").read()),
                                capture_output=True)
        if result.returncode != 0 or result.stderr.strip():
            errors.append("groff on the manual page: " + result.stderr.decode(errors="replace").strip())


def check_package(cmake, build, tmp):
    """The Debian package of this build, made with CPack, checked by lintian: no error."""
    errors = []
    cpack = os.path.join(os.path.dirname(cmake), "cpack")
    out = os.path.join(tmp, "package")
    result = subprocess.run([cpack, "-G", "DEB", "-B", out, "--config", os.path.join(build, "CPackConfig.cmake")],
                            capture_output=True, text=True)
    debs = glob.glob(os.path.join(out, "*.deb"))
    if result.returncode != 0 or len(debs) != 1:
        return ["cpack made no package:\n" + result.stdout + result.stderr]
    result = subprocess.run(["lintian", "--fail-on", "error", "--tag-display-limit", "0", debs[0]],
                            capture_output=True, text=True)
    tags = [line for line in result.stdout.splitlines() if line[:2] in ("E:", "W:")]
    print("lintian on %s:" % os.path.basename(debs[0]))
    for line in result.stdout.splitlines():
        print("  " + line)
    if result.returncode != 0 or any(line.startswith("E:") for line in tags):
        errors.append("lintian reports errors:\n" + result.stdout + result.stderr)
    return errors


def main(argv):
    if len(argv) != 4:
        print(__doc__)
        return 2
    cmake, build, source = argv[1:]
    for tool, package in (("desktop-file-validate", "desktop-file-utils"), ("appstreamcli", "appstream"),
                          ("groff", "groff-base"), ("lintian", "lintian")):
        if shutil.which(tool) is None:
            print("%s is missing (Debian package %s)" % (tool, package))
            return 1
    failed = False
    with tempfile.TemporaryDirectory(prefix="tarvex-install-") as tmp:
        cases = [  # name, environment DESTDIR, --prefix, where the prefix ends up
            ("staged for a package", os.path.join(tmp, "stage"), "/usr", os.path.join(tmp, "stage", "usr")),
            ("plain prefix", None, os.path.join(tmp, "prefix"), os.path.join(tmp, "prefix")),
        ]
        for name, destdir, prefix, root in cases:
            env = dict(os.environ)
            env.pop("DESTDIR", None)
            if destdir:
                env["DESTDIR"] = destdir
            result = subprocess.run([cmake, "--install", build, "--prefix", prefix],
                                    env=env, capture_output=True, text=True)
            errors = []
            if result.returncode != 0:
                errors.append("cmake --install failed:\n" + result.stdout + result.stderr)
            elif destdir and set(os.listdir(destdir)) != {"usr"}:
                errors.append("the staging folder holds more than usr/: %s" % sorted(os.listdir(destdir)))
            else:
                check_tree(root, source, errors)
            print("%s: %s" % (name, "ok" if not errors else "FAILED"))
            for error in errors:
                print("  " + error)
            failed = failed or bool(errors)
        errors = check_package(cmake, build, tmp)
        print("Debian package: %s" % ("ok" if not errors else "FAILED"))
        for error in errors:
            print("  " + error)
        failed = failed or bool(errors)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
