#!/usr/bin/env python3
"""Runs a test program on a private X display (Xvfb) with Qt's xcb platform.

Usage: with_xvfb.py PROGRAM [ARGUMENTS...]

For the tests that need what only a desktop platform gives (the offscreen platform has no
StatusNotifierItem tray icons, for one). Listing the tests (--gtest_list_tests) needs no display
and runs the program directly. Xvfb ends with this script, also when the script is killed.
"""

import ctypes
import os
import signal
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xvfb_display import start_xvfb  # noqa: E402

START_TIMEOUT = 60


def die_with_parent():
    ctypes.CDLL(None).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


def main(argv):
    if not argv:
        print(__doc__)
        return 2
    if any(a.startswith("--gtest_list_tests") for a in argv):
        os.execvp(argv[0], argv)
    started = []
    display = start_xvfb(lambda command, fds: started.append(subprocess.Popen(
        command, pass_fds=fds, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
        preexec_fn=die_with_parent)), timeout=START_TIMEOUT)
    xvfb = started[0]
    try:
        if not display:
            print("Xvfb did not start (Debian package xvfb)", file=sys.stderr)
            return 1
        env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb")
        return subprocess.call(argv, env=env)
    finally:
        xvfb.terminate()
        try:
            xvfb.wait(timeout=10)
        except subprocess.TimeoutExpired:
            xvfb.kill()
            xvfb.wait()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
