#!/usr/bin/env python3
"""Runs a test program on a private X display (Xvfb) with Qt's xcb platform.

Usage: with_xvfb.py PROGRAM [ARGUMENTS...]

For the tests that need what only a desktop platform gives (the offscreen platform has no
StatusNotifierItem tray icons, for one). Listing the tests (--gtest_list_tests) needs no display
and runs the program directly. Xvfb ends with this script, also when the script is killed.
"""

import ctypes
import os
import select
import signal
import subprocess
import sys
import time

START_TIMEOUT = 60


def die_with_parent():
    ctypes.CDLL(None).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG


def main(argv):
    if not argv:
        print(__doc__)
        return 2
    if any(a.startswith("--gtest_list_tests") for a in argv):
        os.execvp(argv[0], argv)
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1024x768x24",
                             "-nolisten", "tcp", "-noreset"], pass_fds=(write_fd,), stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, preexec_fn=die_with_parent)
    os.close(write_fd)
    # The display number comes with a newline, possibly in two writes.
    answer, deadline = b"", time.monotonic() + START_TIMEOUT
    while not answer.endswith(b"\n") and time.monotonic() < deadline:
        ready, _, _ = select.select([read_fd], [], [], max(0.0, deadline - time.monotonic()))
        chunk = os.read(read_fd, 32) if ready else b""
        if not chunk:
            break
        answer += chunk
    os.close(read_fd)
    try:
        if not answer.endswith(b"\n"):
            print("Xvfb did not start (Debian package xvfb)", file=sys.stderr)
            return 1
        env = dict(os.environ, DISPLAY=":" + answer.decode().strip(), QT_QPA_PLATFORM="xcb")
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
