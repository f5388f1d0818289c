#!/usr/bin/env python3
"""The catalogs are complete and up to date.

Runs lupdate over the program's sources and forms into copies of translations/*.ts, with the
options the build's update_translations uses, then checks the copies: every message of every
catalog has a translation that is neither unfinished nor vanished nor obsolete, the update changed
no entry (the committed catalogs already hold every text of the sources, and nothing else), and a
translation keeps the placeholders of its source (%s, %d, %1, ...) and has at most one mnemonic.

Usage: check_catalogs.py LUPDATE SOURCE_DIR
"""
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

PLACEHOLDER = re.compile(r"%(?:\d+|[-+ #0]*\d*(?:\.\d+)?[sdunxc%])")


def entries(path):
    """(context, source) -> (translation text, type attribute) for every message of a catalog."""
    result = {}
    for context in ET.parse(path).getroot().iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            translation = message.find("translation")
            result[(name, message.findtext("source"))] = (
                translation.text if translation is not None else None,
                translation.get("type") if translation is not None else "missing")
    return result


def mnemonics(text):
    """The letters a text marks with a single "&" ("&&" shows one "&")."""
    return re.findall(r"(?<!&)&([^&\s])", text.replace("&&", ""))


def main():
    lupdate, source = sys.argv[1], sys.argv[2]
    catalogs = sorted(glob.glob(os.path.join(source, "translations", "tarvex_*.ts")))
    errors = []
    if [os.path.basename(c) for c in catalogs] != ["tarvex_en.ts", "tarvex_ru.ts"]:
        errors.append("catalogs found: %r" % catalogs)
    sources = sorted(p for pattern in ("*.cpp", "*.h", "*.ui")
                     for p in glob.glob(os.path.join(source, "src", "**", pattern), recursive=True))
    with tempfile.TemporaryDirectory() as temp:
        copies = []
        for catalog in catalogs:
            copy = os.path.join(temp, os.path.basename(catalog))
            shutil.copy(catalog, copy)
            copies.append(copy)
        result = subprocess.run([lupdate, "-locations", "none", "-no-ui-lines", "-I", os.path.join(source, "src")]
                                + sources + ["-ts"] + copies, capture_output=True, text=True)
        if result.returncode != 0:
            errors.append("lupdate failed: " + result.stdout + result.stderr)
        for catalog, copy in zip(catalogs, copies):
            name = os.path.basename(catalog)
            before, after = entries(catalog), entries(copy)
            for key in sorted(set(after) - set(before)):
                errors.append("%s: not in the catalog yet: %r" % (name, key))
            for key, (text, kind) in sorted(after.items()):
                context, source_text = key
                if kind in ("unfinished", "vanished", "obsolete", "missing") or not text:
                    errors.append("%s: %s entry %r" % (name, kind or "empty", key))
                    continue
                if sorted(PLACEHOLDER.findall(text)) != sorted(PLACEHOLDER.findall(source_text)):
                    errors.append("%s: placeholders differ in %r -> %r" % (name, key, text))
                if len(mnemonics(text)) > 1:
                    errors.append("%s: more than one mnemonic in %r" % (name, text))
                if bool(mnemonics(text)) != bool(mnemonics(source_text)):
                    errors.append("%s: a mnemonic is gained or lost in %r -> %r" % (name, key, text))
    for error in errors:
        print(error)
    print("%d catalogs, %d problems" % (len(catalogs), len(errors)))
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
