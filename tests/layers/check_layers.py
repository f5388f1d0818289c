#!/usr/bin/env python3
"""Checks that the program's folders include one another only along its layers.

Usage:
  check_layers.py SRC          names every #include of SRC that runs against the layers; exit 1 if any
  check_layers.py --planted SRC
                               plants includes against the layers (and allowed ones) in a copy of
                               SRC, one at a time, and checks that exactly the bad ones are named

The layers: each folder of src/ may include its own headers and those of the folders ALLOWED
names for it; decode and mail use the C++ standard library alone (no Qt, no other library).
Headers that are no folder of src/ (the generated form headers ui_*.h of a folder's own forms,
the resources' and translations' headers) are no layer; only decode and mail may not use them.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile

# The one table of the layers: folder -> the other folders of src/ it may include.
ALLOWED = {
    "decode": set(),
    "mail": {"decode"},
    "platform": set(),
    "pop3": {"platform"},
    "tray": {"platform"},
    "windows": {"platform", "decode", "mail"},
    "account": {"platform", "pop3"},
    "settings": {"platform", "windows", "account"},
    "app": {"platform", "decode", "mail", "settings", "pop3", "account", "windows", "tray"},
}
# Folders that include nothing beyond the C++ standard library and each other.
STANDARD_ONLY = {"decode", "mail"}

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
STANDARD_HEADER = re.compile(r"^[a-z_]+$")  # <string>, <string_view>, <cstdint>: no extension, no path
SOURCE = (".h", ".hpp", ".cpp", ".cc")


def problems(src):
    found = []
    folders = sorted(d for d in os.listdir(src) if os.path.isdir(os.path.join(src, d)))
    for folder in folders:
        if folder not in ALLOWED:
            found.append(f"{folder}/: a folder the layers do not name (add it to ALLOWED)")
            continue
        top = os.path.join(src, folder)
        for root, _, files in os.walk(top):
            for name in sorted(files):
                if not name.endswith(SOURCE):
                    continue
                path = os.path.join(root, name)
                where = os.path.relpath(path, src)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        match = INCLUDE.match(line)
                        if match:
                            why = judge(src, folder, root, match.group(1), match.group(2))
                            if why:
                                found.append(f"{where}:{number}: #include {match.group(1)}{match.group(2)}"
                                             f"{'>' if match.group(1) == '<' else chr(34)}: {why}")
    return found


def judge(src, folder, here, bracket, header):
    """Why an include of this folder runs against the layers, or None."""
    target = None  # the folder of src/ the header belongs to, if any
    norm = os.path.normpath(header)
    if "/" in norm and os.path.isdir(os.path.join(src, norm.split("/")[0])):
        target = norm.split("/")[0]
    elif bracket == '"':
        resolved = os.path.normpath(os.path.join(here, header))
        beside = os.path.relpath(resolved, src)
        if os.path.exists(resolved) and not beside.startswith(".."):
            target = beside.split(os.sep)[0]
    if target is not None:
        if target == folder or target in ALLOWED.get(folder, set()):
            return None
        allowed = ", ".join(sorted(ALLOWED.get(folder, set()))) or "no other folder"
        return f"{folder} may include {allowed}, not {target}"
    if folder not in STANDARD_ONLY:
        return None  # a library's header, or a generated or resource header: no layer
    if bracket == "<":
        return None if STANDARD_HEADER.match(header) else f"{folder} uses the C++ standard library alone"
    return f"{folder} uses the C++ standard library alone"


# Includes planted by --planted: folder, the line, and whether the check must name it.
PLANTS = [
    ("decode", '#include "platform/DisplayText.h"', True),
    ("decode", "#include <QString>", True),
    ("mail", '#include "settings/TX_Options.h"', True),
    ("mail", "#include <gmime/gmime.h>", True),
    ("mail", '#include "TarvexResources.h"', True),
    ("platform", '#include "app/TX_Consts.h"', True),
    ("platform", '#include "mail/TX_Mail.h"', True),
    ("pop3", '#include "tray/TX_Tray.h"', True),
    ("tray", '#include "windows/TX_MsgBox.h"', True),
    ("windows", '#include "settings/TX_Options.h"', True),
    ("settings", '#include "pop3/TX_POP3.h"', True),
    ("account", '#include "settings/TX_Options.h"', True),
    ("account", '#include "windows/TX_MsgBox.h"', True),
    ("settings", '#include "app/TX_Form.h"', True),
    ("windows", '#include "../app/TX_Consts.h"', True),
    ("decode", '#include "MimeDetail.h"', False),
    # Allowed ones, that the check must leave alone.
    ("mail", '#include "decode/TX_Decode.h"', False),
    ("mail", "#include <string_view>", False),
    ("windows", '#include "mail/TX_Mail.h"', False),
    ("settings", '#include "windows/TX_MsgBox.h"', False),
    ("settings", '#include "account/ProviderTable.h"', False),
    ("account", '#include "pop3/TX_POP3.h"', False),
    ("app", '#include "tray/TX_Tray.h"', False),
    ("platform", "#include <QString>", False),
]


def planted(src):
    failures = []
    with tempfile.TemporaryDirectory() as temp:
        copy = os.path.join(temp, "src")
        shutil.copytree(src, copy)
        if problems(copy):
            failures.append("the copy of the tree itself breaks the layers")
        for folder, line, bad in PLANTS:
            planted_file = os.path.join(copy, folder, "Planted.cpp")
            with open(planted_file, "w", encoding="utf-8") as f:
                f.write("// planted by the layers check\n" + line + "\n")
            run = subprocess.run([sys.executable, os.path.abspath(__file__), copy], capture_output=True, text=True)
            named = f"{folder}/Planted.cpp:2:" in run.stdout
            if bad and (run.returncode == 0 or not named):
                failures.append(f"{folder}: '{line}' was not named (exit {run.returncode})")
            if not bad and (run.returncode != 0 or named):
                failures.append(f"{folder}: '{line}' was named, though allowed:\n{run.stdout}")
            os.remove(planted_file)
    return failures


def main(argv):
    if len(argv) == 2 and argv[0] == "--planted":
        failures = planted(argv[1])
        for failure in failures:
            print(failure)
        print(f"{len(PLANTS)} planted includes, {len(failures)} judged wrong")
        return 1 if failures else 0
    if len(argv) != 1:
        print(__doc__)
        return 2
    found = problems(argv[0])
    for problem in found:
        print(problem)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
