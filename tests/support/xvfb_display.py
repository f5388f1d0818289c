"""An X server of the tests' own: Xvfb picks a free display number itself and tells it once it is
ready, so tests running side by side never take each other's display."""

import os
import select
import time


def start_xvfb(start, screen="1024x768x24", extra=(), timeout=60.0):
    """Starts Xvfb through start(argv, pass_fds), which starts the process and returns it, and
    returns its display (":N") once it is ready, or None when it did not start in time."""
    read_fd, write_fd = os.pipe()
    try:
        start(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", screen, "-nolisten", "tcp", "-noreset",
               *extra], (write_fd,))
    finally:
        os.close(write_fd)
    # It writes the number and then a newline, in two writes: read up to the newline, or the
    # second write fails and the server ends.
    answer, deadline = b"", time.monotonic() + timeout
    try:
        while not answer.endswith(b"\n") and time.monotonic() < deadline:
            ready, _, _ = select.select([read_fd], [], [], max(0.0, deadline - time.monotonic()))
            chunk = os.read(read_fd, 32) if ready else b""
            if not chunk:
                break
            answer += chunk
    finally:
        os.close(read_fd)
    number = answer.decode().strip() if answer.endswith(b"\n") else ""
    return f":{number}" if number else None
