#!/usr/bin/env python3
"""The whole program as a new user meets it, on a real X server with a real tray.

A private Xvfb display and trayer as the notification area; the real tarvex binary on a fresh
profile (private HOME, XDG folders, no keyring) against the test Dovecot. The user fills in the
Options dialog of the first run with the keyboard (xdotool), presses OK, and the first check
runs: the tray must show the count picture of the seeded mailbox, pixel for pixel. The window is
closed to the tray; a second start brings it back and ends with 0; Exit from the tray menu ends
the program with 0, and the settings file read back holds the server, the port, the user and no
password in clear text.

Every wait has a deadline; everything started here is killed by its PID at the end, also on
failure. On failure the driver leaves screenshots and the program's output in the work folder.

Usage: tarvex_e2e.py --tarvex BIN --icons DIR --dovecot-dir DIR --work DIR [--user U] [--count N]
"""

import argparse
import ctypes
import ctypes.util
import os
import shutil
import signal
import struct
import subprocess
import sys
import time
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from xvfb_display import start_xvfb  # noqa: E402

# How long one step may take at most. The program runs as a Debug build with AddressSanitizer on
# a busy machine: starting it, or one check, can take many seconds there.
STEP_TIMEOUT = float(os.environ.get("TARVEX_E2E_STEP_TIMEOUT", "90"))
POLL = 0.2
# A key or click that had no effect is sent again after this long.
RETRY_AFTER = 15
SCREEN = (1024, 768)
# trayer gives each icon its height less a border: 24 makes the 22 x 22 slot, where the program
# draws its 22 px pictures 1:1.
TRAY_HEIGHT = 24


class Failure(Exception):
    pass


# --------------------------------------------------------------------------------------------
# PNG files: what the icons are stored as, and what the screenshots are written as.

def read_png(path):
    """Returns (width, height, rows) with rows of (r, g, b, a) tuples; 8-bit and palette files."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise Failure(f"{path}: not a PNG file")
    pos, idat, palette, trns = 8, b"", [], b""
    width = height = depth = ctype = interlace = None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, ctype, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = [tuple(body[i:i + 3]) for i in range(0, len(body), 3)]
        elif kind == b"tRNS":
            trns = body
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    if interlace or (ctype != 3 and depth != 8):
        raise Failure(f"{path}: unsupported PNG form (type {ctype}, depth {depth}, interlace {interlace})")
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[ctype]
    bits = channels * depth
    stride = (width * bits + 7) // 8
    bpp = max(1, bits // 8)
    raw = zlib.decompress(idat)
    rows, prev, i = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[i], bytearray(raw[i + 1:i + 1 + stride])
        i += 1 + stride
        for x in range(stride):
            a = line[x - bpp] if x >= bpp else 0
            b = prev[x]
            c = prev[x - bpp] if x >= bpp else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        prev = line
        row = []
        for x in range(width):
            if ctype == 3:
                per = 8 // depth
                index = (line[x // per] >> ((per - 1 - x % per) * depth)) & ((1 << depth) - 1)
                r, g, b = palette[index]
                row.append((r, g, b, trns[index] if index < len(trns) else 255))
            elif ctype == 0:
                v = line[x]
                row.append((v, v, v, 255))
            elif ctype == 4:
                v = line[2 * x]
                row.append((v, v, v, line[2 * x + 1]))
            elif ctype == 2:
                row.append(tuple(line[3 * x:3 * x + 3]) + (255,))
            else:
                row.append(tuple(line[4 * x:4 * x + 4]))
        rows.append(row)
    return width, height, rows


def write_png(path, width, height, rgb):
    """rgb: bytes of width * height * 3."""
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    raw = b"".join(b"\0" + rgb[y * width * 3:(y + 1) * width * 3] for y in range(height))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


# --------------------------------------------------------------------------------------------
# The few things of Xlib that xdotool does not do: who owns the tray selection, a polite close
# request (what a window manager's close button sends), and the screen's pixels.

class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


class XClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessage), ("pad", ctypes.c_long * 24)]


class Display:
    def __init__(self, name):
        lib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        lib.XOpenDisplay.restype = ctypes.c_void_p
        lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        lib.XDefaultRootWindow.restype = ctypes.c_ulong
        lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        lib.XInternAtom.restype = ctypes.c_ulong
        lib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        lib.XGetSelectionOwner.restype = ctypes.c_ulong
        lib.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        lib.XGetImage.restype = ctypes.POINTER(XImage)
        lib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        lib.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
        lib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                   ctypes.POINTER(XEvent)]
        lib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.lib = lib
        self.dpy = lib.XOpenDisplay(name.encode())
        if not self.dpy:
            raise Failure(f"cannot open the display {name}")
        self.root = lib.XDefaultRootWindow(self.dpy)

    def close(self):
        if self.dpy:
            self.lib.XCloseDisplay(self.dpy)
            self.dpy = None

    def atom(self, name):
        return self.lib.XInternAtom(self.dpy, name.encode(), 0)

    def tray_owner(self):
        return self.lib.XGetSelectionOwner(self.dpy, self.atom("_NET_SYSTEM_TRAY_S0"))

    def request_close(self, window):
        event = XEvent()
        m = event.xclient
        m.type = 33  # ClientMessage
        m.window = window
        m.message_type = self.atom("WM_PROTOCOLS")
        m.format = 32
        m.data[0] = self.atom("WM_DELETE_WINDOW")
        m.data[1] = 0  # CurrentTime
        self.lib.XSendEvent(self.dpy, window, 0, 0, ctypes.byref(event))
        self.lib.XSync(self.dpy, 0)

    def grab(self, x, y, w, h):
        """The root window's pixels as bytes of r, g, b."""
        image = self.lib.XGetImage(self.dpy, self.root, x, y, w, h, 0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            raise Failure("XGetImage failed")
        try:
            im = image.contents
            if im.bits_per_pixel != 32 or im.byte_order != 0:
                raise Failure(f"unexpected screen format: {im.bits_per_pixel} bits, byte order {im.byte_order}")
            raw = ctypes.string_at(im.data, im.bytes_per_line * h)
            out = bytearray(w * h * 3)
            for row in range(h):
                line = raw[row * im.bytes_per_line:row * im.bytes_per_line + 4 * w]
                out[row * w * 3:(row + 1) * w * 3:3] = line[2::4]
                out[row * w * 3 + 1:(row + 1) * w * 3:3] = line[1::4]
                out[row * w * 3 + 2:(row + 1) * w * 3:3] = line[0::4]
            return bytes(out)
        finally:
            self.lib.XDestroyImage(image)


# --------------------------------------------------------------------------------------------
# Comparing the tray with a picture: only the picture's opaque pixels count, since the tray
# host composes the transparent ones over its own background.

TOLERANCE = 24  # per channel; the pictures are drawn 1:1, so a match is exact in practice


def opaque_pixels(rows):
    return [(x, y, p[:3]) for y, row in enumerate(rows) for x, p in enumerate(row) if p[3] == 255]


def matches_at(strip, width, pixels, ox, oy):
    for x, y, (r, g, b) in pixels:
        i = ((oy + y) * width + ox + x) * 3
        if abs(strip[i] - r) > TOLERANCE or abs(strip[i + 1] - g) > TOLERANCE or abs(strip[i + 2] - b) > TOLERANCE:
            return False
    return True


def find_picture(strip, width, height, picture):
    """Where the picture stands in the strip (x, y), or None."""
    size, pixels = picture
    for oy in range(0, height - size + 1):
        for ox in range(0, width - size + 1):
            if matches_at(strip, width, pixels, ox, oy):
                return ox, oy
    return None


# --------------------------------------------------------------------------------------------

class Run:
    def __init__(self, args):
        self.args = args
        self.work = os.path.abspath(args.work)
        self.procs = []  # (name, Popen) of everything started here
        self.display = None
        self.x = None
        self.shots = 0
        self.pictures = {}

    # ---- processes

    def start(self, name, argv, env=None, stdout=None, stderr=None, pass_fds=()):
        def die_with_parent():
            # The driver may be killed by ctest's timeout: its children must not outlive it.
            libc = ctypes.CDLL(None)
            libc.prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG
        out = open(os.path.join(self.work, f"{name}.out"), "wb") if stdout is None else stdout
        err = open(os.path.join(self.work, f"{name}.err"), "wb") if stderr is None else stderr
        proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                pass_fds=pass_fds, preexec_fn=die_with_parent)
        self.procs.append((name, proc))
        return proc

    def start_display(self, screen="1024x768x24", extra=(), connect=True):
        """A display of the run's own (self.display, self.xenv), and a connection to it (self.x)."""
        display = start_xvfb(lambda argv, fds: self.start("xvfb", argv, pass_fds=fds), screen, extra, STEP_TIMEOUT)
        if not display:
            raise Failure("Xvfb did not start")
        self.display = display
        print(f"display {display}")
        self.xenv = dict(os.environ, DISPLAY=display)
        if connect:
            self.x = Display(display)

    def cleanup(self):
        if self.x:
            self.x.close()
        for name, proc in reversed(self.procs):
            if proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()

    def wait_exit(self, proc, what):
        try:
            return proc.wait(timeout=STEP_TIMEOUT)
        except subprocess.TimeoutExpired:
            raise Failure(f"{what} did not end within {STEP_TIMEOUT:.0f} s")

    def until(self, what, probe, alive=None, timeout=None):
        """Polls probe() until it returns something true; fails after the step timeout, or at
        once when the process alive has ended. With a timeout of its own, answers None instead
        of failing when that has passed."""
        deadline = time.monotonic() + (timeout or STEP_TIMEOUT)
        while True:
            value = probe()
            if value:
                return value
            if alive is not None and alive.poll() is not None:
                raise Failure(f"{what}: the program ended with {alive.returncode} while waiting")
            if time.monotonic() > deadline:
                if timeout:
                    return None
                raise Failure(f"{what}: not within {STEP_TIMEOUT:.0f} s")
            time.sleep(POLL)

    def retrying(self, what, action, done, alive=None):
        """Runs action until done() holds: a key or click that the program missed (it may not have
        taken the keyboard yet) is sent again after a while, until the step timeout."""
        deadline = time.monotonic() + STEP_TIMEOUT
        while True:
            action()
            if self.until(what, done, alive, timeout=RETRY_AFTER):
                return
            if time.monotonic() > deadline:
                raise Failure(f"{what}: not within {STEP_TIMEOUT:.0f} s")
            print(f"{what}: not yet, trying again")

    # ---- X helpers

    def xdo(self, *argv, check=True):
        result = subprocess.run(["xdotool", *argv], env=self.xenv, capture_output=True, text=True, timeout=STEP_TIMEOUT)
        if check and result.returncode != 0:
            raise Failure(f"xdotool {' '.join(argv)} failed: {result.stderr.strip()}")
        return result.stdout

    def visible(self, name_regex):
        # Top-level windows only: the tray icon's own window, inside trayer's, has the program's
        # name too.
        out = self.xdo("search", "--onlyvisible", "--maxdepth", "1", "--name", name_regex, check=False)
        return [int(w) for w in out.split()]

    def focus_and_keys(self, window, *keys):
        self.xdo("windowfocus", "--sync", str(window))
        # The program may still move the focus itself while its windows come up: type only once
        # the focus has stayed on the window for a moment.
        held = []
        def focus_held():
            held.append(self.xdo("getwindowfocus", check=False).strip() == str(window))
            return len(held) >= 3 and all(held[-3:])
        self.until(f"the focus stays on window {window}", focus_held)
        for key in keys:
            if key.startswith("type:"):
                self.xdo("type", "--delay", "40", key[5:])
            else:
                self.xdo("key", "--delay", "40", key)

    def screenshot(self, label):
        self.shots += 1
        path = os.path.join(self.work, f"{self.shots:02d}-{label}.png")
        try:
            write_png(path, SCREEN[0], SCREEN[1], self.x.grab(0, 0, *SCREEN))
            print(f"screenshot: {path}")
        except Exception as e:  # a screenshot is a help, never the failure itself
            print(f"screenshot {label} failed: {e}")
        return path

    # ---- the tray

    def load_pictures(self):
        for name in os.listdir(self.args.icons):
            if name.startswith("MBOX") and name.endswith(".png"):
                picture, size = name[:-4].rsplit("-", 1)
                w, h, rows = read_png(os.path.join(self.args.icons, name))
                self.pictures[(picture, int(size))] = (w, opaque_pixels(rows))

    def tray_strip(self):
        height = TRAY_HEIGHT + 8
        return self.x.grab(0, 0, SCREEN[0], height), SCREEN[0], height

    def tray_shows(self, picture):
        """(x, y, size) of the picture in the tray, when the tray shows it at any of its sizes."""
        strip, width, height = self.tray_strip()
        for (name, size), pic in self.pictures.items():
            if name == picture and size <= height:
                found = find_picture(strip, width, height, pic)
                if found:
                    return found + (size,)
        return None

    def others_at(self, x, y, size, picture):
        """The other pictures of that size that would match at the same place: none, when the
        comparison tells the count pictures apart."""
        strip, width, _ = self.tray_strip()
        return [name for (name, s), pic in self.pictures.items()
                if s == size and name != picture and matches_at(strip, width, pic[1], x, y)]

    # ---- the run

    def main(self):
        a = self.args
        if os.path.exists(self.work):
            shutil.rmtree(self.work)
        os.makedirs(self.work)
        for tool, package in (("Xvfb", "xvfb"), ("trayer", "trayer"), ("xdotool", "xdotool")):
            if not shutil.which(tool):
                raise Failure(f"{tool} is missing (Debian package {package}; scripts/test installs it)")
        port = open(os.path.join(a.dovecot_dir, "port")).read().strip()
        self.load_pictures()
        expected = "MBOX99" if a.count >= 10 else f"MBOX{a.count}"

        self.start_display(f"{SCREEN[0]}x{SCREEN[1]}x24", ("-br",))

        # The notification area.
        self.start("trayer", ["trayer", "--edge", "top", "--align", "left", "--widthtype", "request",
                              "--height", str(TRAY_HEIGHT), "--SetDockType", "true", "--transparent", "false",
                              "--tint", "0xc0c0c0"], env=self.xenv)
        self.until("trayer takes the tray selection", self.x.tray_owner)

        # A fresh profile.
        home = os.path.join(self.work, "home")
        env = {k: v for k, v in os.environ.items() if not k.startswith(("XDG_", "QT_", "DBUS_", "SESSION_MANAGER", "LANGUAGE", "LC_"))}
        env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_DATA_HOME=os.path.join(home, ".local", "share"), XDG_CACHE_HOME=os.path.join(home, ".cache"),
                   XDG_STATE_HOME=os.path.join(home, ".local", "state"),
                   XDG_RUNTIME_DIR=os.path.join(self.work, "runtime"), DISPLAY=self.display,
                   QT_QPA_PLATFORM="xcb", LANG="C.UTF-8", LC_ALL="C.UTF-8", TARVEX_KEYRING="off",
                   # No session bus: the XEmbed tray of trayer is the notification area here.
                   DBUS_SESSION_BUS_ADDRESS="unix:path=" + os.path.join(self.work, "no-session-bus"),
                   LSAN_OPTIONS=f"suppressions={a.lsan_suppressions}:print_suppressions=0")
        for d in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"):
            os.makedirs(env[d], exist_ok=True)
        os.chmod(env["XDG_RUNTIME_DIR"], 0o700)
        settings = os.path.join(env["XDG_CONFIG_HOME"], "Tarvex", "1.0.conf")

        # First run: no server configured, so the window and the Options dialog open, and the
        # tray shows the empty mailbox.
        first = self.start("tarvex", [a.tarvex], env=env)
        dialog = self.until("the Options dialog appears", lambda: self.visible("^Options$"), first)[0]
        main_windows = self.visible(r"^Tarvex [0-9.]+$")
        if len(main_windows) != 1:
            raise Failure(f"one main window should show beside the first run's Options dialog, found {main_windows}")
        main_window = main_windows[0]
        at = self.until("the tray shows MBOX0 at start", lambda: self.tray_shows("MBOX0"), first)
        print(f"tray icon MBOX0 at {at[0]},{at[1]}, {at[2]} px")

        # The user fills it in: the focus starts in the e-mail address field; two Tabs (past Find
        # settings) lead to the server field; Tab goes on to the user name, the password, the port
        # and the security choice. The test server speaks no TLS, so the choice goes to the first,
        # None (a new setup proposes TLS from the start); then back to the port, whose default is
        # replaced. Return presses OK.
        self.focus_and_keys(dialog, "Tab", "Tab", "ctrl+a", "type:127.0.0.1", "Tab", "ctrl+a", f"type:{a.user}", "Tab",
                            "ctrl+a", f"type:{a.password}", "Tab", "Tab", "Home", "shift+Tab", "ctrl+a", f"type:{port}")
        self.screenshot("options-filled")
        self.focus_and_keys(dialog, "Return")

        # The first check runs: the tray shows the count of the seeded mailbox.
        def count_or_failure():
            if self.tray_shows("MBOX0E"):
                raise Failure("the first check failed: the tray shows MBOX0E (see the failure screenshot's status bar)")
            return self.tray_shows(expected)
        at = self.until(f"the tray shows {expected} after the first check", count_or_failure, first)
        x, y, size = at
        others = self.others_at(x, y, size, expected)
        if others:
            raise Failure(f"the tray matched {expected} but also {others}: the comparison tells nothing apart")
        print(f"tray icon {expected} at {x},{y}, {size} px")
        self.screenshot("after-check")

        # New mail on the first check, and the message box is on by default: "You have new mail."
        # in a box with the main window's caption.
        box = self.until("the new-mail box appears",
                         lambda: [w for w in self.visible(r"^Tarvex [0-9.]+$") if w != main_window], first)[0]
        self.screenshot("new-mail-box")
        def box_open():
            return box in self.visible(r"^Tarvex [0-9.]+$")
        self.retrying("the new-mail box closes on Return", lambda: box_open() and self.focus_and_keys(box, "Return"),
                      lambda: not box_open(), first)
        if main_window not in self.visible(r"^Tarvex [0-9.]+$"):
            raise Failure("the main window should show after the first run's check")
        self.screenshot("main-window")

        # Closing the window hides it to the tray.
        self.x.request_close(main_window)
        self.until("the closed window hides", lambda: main_window not in self.visible(r"^Tarvex [0-9.]+$"), first)
        if first.poll() is not None:
            raise Failure(f"closing the window ended the program ({first.returncode})")

        # A second start brings the running copy's window forward and ends with 0.
        second = self.start("tarvex-second", [a.tarvex], env=env)
        rc = self.wait_exit(second, "the second start")
        if rc != 0:
            raise Failure(f"the second start ended with {rc}, not 0")
        self.until("the second start brings the window forward",
                   lambda: main_window in self.visible(r"^Tarvex [0-9.]+$"), first)
        self.screenshot("brought-forward")

        # Exit from the tray menu: right click on the icon, then the item E&xit by its letter. A
        # tooltip may open before the menu does; then the letter goes nowhere and the menu is
        # opened again.
        def top_levels():
            return set(self.xdo("search", "--onlyvisible", "--maxdepth", "1", "--name", "", check=False).split())
        before = top_levels()
        shots = []

        def open_menu_and_exit():
            if not top_levels() - before:
                self.xdo("mousemove", str(x + size // 2), str(y + size // 2), "click", "3")
                self.until("a menu opens", lambda: top_levels() - before, timeout=RETRY_AFTER)
            if not shots:
                shots.append(self.screenshot("tray-menu"))
            self.xdo("key", "x")
        self.retrying("Exit from the tray menu ends the program", open_menu_and_exit, lambda: first.poll() is not None)
        rc = self.wait_exit(first, "the program after Exit")
        if rc != 0:
            raise Failure(f"the program ended with {rc} after Exit, not 0")
        self.until("the tray icon goes with the program", lambda: not self.tray_shows(expected))

        # The settings were written at the end, the password not in clear text.
        values = read_settings(settings)
        wanted = {"Host": "127.0.0.1", "Port": port, "UserName": a.user, "Visible": "0"}
        wrong = {k: (values.get(k), v) for k, v in wanted.items() if values.get(k) != v}
        if wrong:
            raise Failure(f"settings file {settings}: (found, wanted) {wrong}")
        if not values.get("Password"):
            raise Failure("the settings file holds no password")
        if a.password.encode() in open(settings, "rb").read():
            raise Failure("the settings file holds the password in clear text")
        mode = os.stat(settings).st_mode & 0o777
        if mode != 0o600:
            raise Failure(f"the settings file is readable by others (mode {mode:o})")
        print("settings written: Host, Port, UserName, a scrambled Password, Visible=0 (file mode 600)")
        # The new-mail sound of the first check wrote nothing on the terminal (no sound card here).
        with open(os.path.join(self.work, "tarvex.err"), errors="replace") as f:
            noise = [line for line in f if line.startswith("ALSA lib")]
        if noise:
            raise Failure(f"the new-mail sound wrote to the terminal: {noise[0].strip()}")


def read_settings(path):
    """The [General] values of the settings file, as plain text (QSettings' quoting removed)."""
    if not os.path.exists(path):
        raise Failure(f"no settings file at {path}")
    values, section = {}, None
    for line in open(path, encoding="latin-1").read().splitlines():
        if line.startswith("["):
            section = line.strip("[]")
        elif "=" in line and section == "General":
            key, value = line.split("=", 1)
            value = value.strip()
            if len(value) >= 2 and value[0] == value[-1] == '"':
                value = value[1:-1]
            values[key.strip()] = value
    return values


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tarvex", required=True)
    parser.add_argument("--icons", required=True)
    parser.add_argument("--dovecot-dir", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--lsan-suppressions", required=True)
    parser.add_argument("--user", default="alice")
    parser.add_argument("--password", default="secret")
    parser.add_argument("--count", type=int, default=3)
    args = parser.parse_args()
    run = Run(args)
    started = time.monotonic()
    try:
        run.main()
    except (Failure, OSError, subprocess.SubprocessError) as e:
        print(f"FAILED: {e}", file=sys.stderr)
        if run.x:
            run.screenshot("failure")
        run.cleanup()
        for name in ("tarvex", "tarvex-second"):
            for stream in ("out", "err"):
                path = os.path.join(run.work, f"{name}.{stream}")
                if os.path.exists(path) and os.path.getsize(path):
                    print(f"--- {name} std{stream}:", file=sys.stderr)
                    sys.stderr.write(open(path, errors="replace").read()[-20000:])
        print(f"screenshots and logs: {run.work}", file=sys.stderr)
        return 1
    finally:
        run.cleanup()
    print(f"e2e passed in {time.monotonic() - started:.1f} s; screenshots in {run.work}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
