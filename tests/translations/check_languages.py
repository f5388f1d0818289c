#!/usr/bin/env python3
"""The language follows the desktop: LANGUAGE, LC_ALL, LC_MESSAGES and LANG, in the order the
desktop gives them weight; a language without a catalog gets English.

Runs the probe program (the program's own start-up choice of catalogs) under each environment and
compares what it prints: the language, the Yes caption, and whether Qt's own catalog is in use.

Usage: check_languages.py PROBE
"""
import os
import subprocess
import sys

CASES = [
    ({"LANG": "ru_RU.UTF-8"}, "ru &Да qt"),
    ({"LANG": "en_US.UTF-8"}, "en &Yes -"),
    ({"LANG": "de_DE.UTF-8"}, "en &Yes -"),
    ({"LANG": "C.UTF-8"}, "en &Yes -"),
    ({}, "en &Yes -"),
    ({"LANG": "en_US.UTF-8", "LC_ALL": "ru_RU.UTF-8"}, "ru &Да qt"),
    ({"LANG": "en_US.UTF-8", "LC_MESSAGES": "ru_RU.UTF-8"}, "ru &Да qt"),
    ({"LANG": "ru_RU.UTF-8", "LC_MESSAGES": "en_US.UTF-8"}, "en &Yes -"),
    ({"LANG": "en_US.UTF-8", "LANGUAGE": "ru"}, "ru &Да qt"),
    ({"LANG": "ru_RU.UTF-8", "LANGUAGE": "de:en"}, "en &Yes -"),
    ({"LANG": "en_US.UTF-8", "LANGUAGE": "de:ru:en"}, "ru &Да qt"),
]


def main():
    probe = sys.argv[1]
    failures = 0
    for env, expected in CASES:
        environment = {k: v for k, v in os.environ.items()
                       if k not in ("LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES")}
        environment.update(env)
        environment["QT_QPA_PLATFORM"] = "offscreen"
        result = subprocess.run([probe], env=environment, capture_output=True, text=True, timeout=60)
        got = result.stdout.strip()
        if got != expected:
            failures += 1
            print("%r: %r, expected %r %s" % (env, got, expected, result.stderr.strip()))
    print("%d cases, %d failures" % (len(CASES), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
