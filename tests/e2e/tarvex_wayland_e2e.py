#!/usr/bin/env python3
"""The whole program as a Wayland client, under the Weston compositor, with a StatusNotifierItem tray.

Weston runs on a private Xvfb display (its X11 backend): that gives the compositor a keyboard,
which xdotool types on, and Weston hands the keys to the focused Wayland window. The program
itself gets no X display at all: Qt's wayland platform only. A private session bus with a
StatusNotifierWatcher and host of the test's own (--watcher) is the tray. What the program asks
of the compositor is read from its Wayland protocol log (WAYLAND_DEBUG=client): each window is an
xdg_toplevel with a title, shown from get_toplevel to destroy.

A fresh profile and the test Dovecot. The first run shows the main window and the Options dialog,
each with exactly its own title; the user types the server and presses Return: the settings are
saved, the first check tells of the new mail in a box, and the window stays. SIGTERM ends the
program with 0, the settings file holding Visible=0 and the window's values. The next start stays
in the tray (no main window); the panel's activation of its StatusNotifierItem shows the window,
and "Check New Mail" clicked in the item's exported menu runs a check. SIGTERM again saves, into
a settings file from which the window's values were taken out. A third start stays in the tray,
a second start brings its window forward and ends with 0, and SIGTERM saves once more.

Every wait has a deadline; everything started here is killed by its PID at the end.

Usage: tarvex_wayland_e2e.py --tarvex BIN --watcher BIN --dovecot-dir DIR --work DIR
                             --lsan-suppressions FILE
"""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tarvex_e2e import RETRY_AFTER, STEP_TIMEOUT, Failure, Run, read_settings  # noqa: E402

MAIN_TITLE = "Tarvex 1.7"
WINDOW_VALUES = ("Left", "Top", "Width", "Height", "State", "SortColumn", "SortDirect", "CharSet",
                 "StatusBar", "Column0", "Column1", "Column2", "Column3")

TOPLEVEL = re.compile(r"-> xdg_surface@\d+\.get_toplevel\(new id xdg_toplevel@(\d+)\)")
TITLE = re.compile(r'-> xdg_toplevel@(\d+)\.set_title\("(.*)"\)')
GONE = re.compile(r"-> xdg_toplevel@(\d+)\.destroy\(\)")
KEY = re.compile(r"\] wl_keyboard@\d+\.key\(")


def keys_received(log_path):
    """How many key events the compositor has handed the program so far."""
    with open(log_path, "r", errors="replace") as f:
        return sum(1 for line in f if KEY.search(line))


def toplevels(log_path):
    """The program's windows shown now, in the order they appeared: a list of (id, title)."""
    shown = {}
    order = []
    with open(log_path, "r", errors="replace") as f:
        for line in f:
            m = TOPLEVEL.search(line)
            if m:
                shown[m.group(1)] = ""
                order.append(m.group(1))
                continue
            m = TITLE.search(line)
            if m and m.group(1) in shown:
                shown[m.group(1)] = m.group(2)
                continue
            m = GONE.search(line)
            if m:
                shown.pop(m.group(1), None)
    return [(i, shown[i]) for i in order if i in shown]


class WaylandRun(Run):
    def main(self):
        a = self.args
        if os.path.exists(self.work):
            shutil.rmtree(self.work)
        os.makedirs(self.work)
        for tool, package in (("Xvfb", "xvfb"), ("weston", "weston"), ("xdotool", "xdotool")):
            if not shutil.which(tool):
                raise Failure(f"{tool} is missing (Debian package {package}; scripts/test installs it)")
        port = open(os.path.join(a.dovecot_dir, "port")).read().strip()
        runtime = os.path.join(self.work, "runtime")
        os.makedirs(runtime)
        os.chmod(runtime, 0o700)

        # An X display for the compositor's keyboard and screen.
        self.start_display(connect=False)

        # The compositor.
        socket = "tarvex-e2e"
        self.start("weston", ["weston", "--backend=x11-backend.so", "--use-pixman", "--width=1024",
                              "--height=768", f"--socket={socket}", "--no-config", "--idle-time=0"],
                   env=dict(self.xenv, XDG_RUNTIME_DIR=runtime))
        self.until("Weston listens", lambda: os.path.exists(os.path.join(runtime, socket)))
        # Weston names the X window of its output in its log.
        def output_window():
            with open(os.path.join(self.work, "weston.err"), errors="replace") as f:
                m = re.search(r"x11 output \d+x\d+, window id (\d+)", f.read())
            return m.group(1) if m else None
        output = self.until("Weston shows its output window", output_window)
        # The keyboard and the pointer go to Weston's window once, before any program shows: a
        # focus change of that X window later makes Weston take the keyboard from the window that
        # has it, and at times not give it back.
        self.xdo("windowfocus", "--sync", output)
        self.xdo("mousemove", "--window", output, "512", "384")

        # A session bus of our own (no services to start) with the tray's watcher on it.
        bus_config = os.path.join(self.work, "bus.conf")
        with open(bus_config, "w") as f:
            f.write('<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"\n'
                    ' "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">\n'
                    f'<busconfig><type>session</type><listen>unix:dir={runtime}</listen>'
                    '<auth>EXTERNAL</auth><policy context="default"><allow send_destination="*" eavesdrop="true"/>'
                    '<allow eavesdrop="true"/><allow own="*"/></policy></busconfig>\n')
        bus_out = os.path.join(self.work, "dbus.out")
        self.start("dbus", ["dbus-daemon", f"--config-file={bus_config}", "--nofork", "--nopidfile",
                            "--print-address=1"])
        def bus_address():
            text = open(bus_out).read() if os.path.exists(bus_out) else ""
            return text.splitlines()[0] if text.endswith("\n") else None
        address = self.until("the session bus starts", bus_address)
        self.bus_env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=address)
        watcher_out = os.path.join(self.work, "watcher.out")
        self.start("watcher", [a.watcher], env=dict(os.environ, DBUS_SESSION_BUS_ADDRESS=address))
        self.until("the tray's watcher is ready",
                   lambda: os.path.exists(watcher_out) and "ready" in open(watcher_out).read())

        home = os.path.join(self.work, "home")
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("XDG_", "QT_", "DBUS_", "SESSION_MANAGER", "DISPLAY", "WAYLAND_", "LANGUAGE", "LC_"))}
        env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_DATA_HOME=os.path.join(home, ".local", "share"), XDG_CACHE_HOME=os.path.join(home, ".cache"),
                   XDG_STATE_HOME=os.path.join(home, ".local", "state"), XDG_RUNTIME_DIR=runtime,
                   WAYLAND_DISPLAY=socket, QT_QPA_PLATFORM="wayland", LANG="C.UTF-8", LC_ALL="C.UTF-8",
                   TARVEX_KEYRING="off",
                   DBUS_SESSION_BUS_ADDRESS=address,
                   LSAN_OPTIONS=f"suppressions={a.lsan_suppressions}:print_suppressions=0")
        for d in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"):
            os.makedirs(env[d], exist_ok=True)
        settings = os.path.join(env["XDG_CONFIG_HOME"], "Tarvex", "1.0.conf")
        log = os.path.join(self.work, "tarvex.err")

        # First run: the main window and the Options dialog, each titled exactly.
        first = self.start("tarvex", [a.tarvex], env=dict(env, WAYLAND_DEBUG="client"))
        shown = self.until("the Options dialog appears",
                           lambda: (lambda w: w if any(t == "Options" for _, t in w) else None)(toplevels(log)),
                           first)
        titles = sorted(t for _, t in shown)
        if titles != sorted(["Options", MAIN_TITLE]):
            raise Failure(f"the first run should show the main window and the Options dialog, titled "
                          f"exactly; it shows {titles}")
        print(f"windows: {titles}")

        # The user types into the dialog (the focus starts in the e-mail address field; two Tabs,
        # past Find settings, lead to the server field) and presses Return.
        def keys(*sequence):
            if self.xdo("getwindowfocus").strip() != output:
                self.xdo("windowfocus", "--sync", output)
            for key in sequence:
                if key.startswith("type:"):
                    self.xdo("type", "--delay", "60", key[5:])
                else:
                    self.xdo("key", "--delay", "60", key)
        # The test server speaks no TLS: the security choice goes to the first, None (a new setup
        # proposes TLS from the start), before the port is typed.
        options_keys = ("Tab", "Tab", "ctrl+a", "type:127.0.0.1", "Tab", "ctrl+a", f"type:{a.user}", "Tab", "ctrl+a",
                        f"type:{a.password}", "Tab", "Tab", "Home", "shift+Tab", "ctrl+a", f"type:{port}", "Return")

        # OK saved the settings, and the dialog went.
        def saved():
            if not os.path.exists(settings):
                return None
            values = read_settings(settings)
            return values if values.get("Host") == "127.0.0.1" and values.get("Port") == port else None
        # The compositor may take the keyboard from the dialog for a moment as xdotool focuses its
        # window, and then every key goes nowhere: the keys go out again only when none of them
        # reached the program (a sequence cut in the middle would type into the wrong fields).
        deadline = time.monotonic() + STEP_TIMEOUT
        while True:
            before = keys_received(log)
            keys(*options_keys)
            values = self.until("OK saves the settings", saved, first, timeout=RETRY_AFTER)
            if values:
                break
            if keys_received(log) > before:
                values = self.until("OK saves the settings", saved, first)
                break
            if time.monotonic() > deadline:
                raise Failure(f"OK saves the settings: no key reached the dialog within {STEP_TIMEOUT:.0f} s")
            print("the Options dialog got none of the keys; typing again")
        if values.get("UserName") != a.user:
            raise Failure(f"the settings hold the user {values.get('UserName')!r}, not {a.user!r}")
        self.until("the Options dialog goes", lambda: all(t != "Options" for _, t in toplevels(log)), first)

        # The first check finds the seeded mail and says so in a box titled as the main window.
        self.until("the new-mail box appears",
                   lambda: len([t for _, t in toplevels(log) if t == MAIN_TITLE]) >= 2, first)
        self.retrying("the new-mail box closes on Return", lambda: keys("Return"),
                      lambda: len([t for _, t in toplevels(log) if t == MAIN_TITLE]) == 1, first)
        main_id = [i for i, t in toplevels(log) if t == MAIN_TITLE][0]
        print(f"main window: xdg_toplevel@{main_id}")

        # SIGTERM: the program ends as Exit does, with everything saved.
        self.terminate_and_check(first, settings)

        # The next start stays in the tray: its first check tells of the mail in a box, and no main
        # window shows.
        log = os.path.join(self.work, "tarvex-again.err")
        again = self.start("tarvex-again", [a.tarvex], env=dict(env, WAYLAND_DEBUG="client"))
        self.until("the new-mail box of the start in the tray appears",
                   lambda: [t for _, t in toplevels(log)] == [MAIN_TITLE], again)
        self.retrying("the box closes on Return", lambda: keys("Return"), lambda: not toplevels(log), again)

        # The tray under Wayland is the StatusNotifierItem: the panel's activation shows the
        # window, and an item of the exported menu clicked by the panel runs its command (a
        # check from the menu ends in a box, here "No new messages.").
        self.last_items = ""
        try:
            item = self.until("the tray item of the start in the tray registers", lambda: self.sni_item(again.pid), again)
        except Failure as e:
            raise Failure(f"{e}; the watcher lists {self.last_items}")
        print(f"tray item: {item}")
        self.sni_call(item, "/StatusNotifierItem", "org.kde.StatusNotifierItem.Activate", "0", "0")
        self.until("an activation of the tray item shows the main window",
                   lambda: [t for _, t in toplevels(log)] == [MAIN_TITLE], again)
        menu = self.sni_menu_path(item)
        entries = self.sni_menu(item, menu)
        if "_Check New Mail" not in entries:
            raise Failure(f"the tray menu lacks \"_Check New Mail\": {sorted(entries)}")
        self.sni_call(item, menu, "com.canonical.dbusmenu.Event", str(entries["_Check New Mail"]), "'clicked'",
                      "<0>", "0")
        self.until("the check clicked in the tray menu ends in its box",
                   lambda: [t for _, t in toplevels(log)] == [MAIN_TITLE, MAIN_TITLE], again)
        self.retrying("the box of the check from the menu closes on Return", lambda: keys("Return"),
                      lambda: [t for _, t in toplevels(log)] == [MAIN_TITLE], again)
        print("tray item: activated, and its menu's Check New Mail ran a check")

        # SIGTERM saves again: into a settings file that holds no window values and no Visible,
        # so that only this program's end can have written them.
        fresh_settings(settings)
        self.terminate_and_check(again, settings)

        # A second start brings the window of a copy in the tray forward and ends with 0.
        log = os.path.join(self.work, "tarvex-third.err")
        third = self.start("tarvex-third", [a.tarvex], env=dict(env, WAYLAND_DEBUG="client"))
        self.until("the new-mail box of the third start appears",
                   lambda: [t for _, t in toplevels(log)] == [MAIN_TITLE], third)
        self.retrying("the box closes on Return", lambda: keys("Return"), lambda: not toplevels(log), third)
        second = self.start("tarvex-second", [a.tarvex], env=env)
        rc = self.wait_exit(second, "the second start")
        if rc != 0:
            raise Failure(f"the second start ended with {rc}, not 0")
        self.until("the second start brings the main window forward",
                   lambda: [t for _, t in toplevels(log)] == [MAIN_TITLE], third)
        print("second start: the main window came out of the tray")
        fresh_settings(settings)
        self.terminate_and_check(third, settings)
        quiet_sound(os.path.join(self.work, "tarvex.err"))
        quiet_sound(os.path.join(self.work, "tarvex-again.err"))
        quiet_sound(log)

    # ---- The tray item over the session bus, as a panel drives it

    def gdbus(self, *argv):
        result = subprocess.run(["gdbus", "call", "--session", *argv], env=self.bus_env, capture_output=True,
                                text=True, timeout=STEP_TIMEOUT)
        if result.returncode != 0:
            raise Failure(f"gdbus call {' '.join(argv)} failed: {result.stderr.strip()}")
        return result.stdout

    def sni_item(self, pid):
        """The service of the program's registered tray item, or None while there is none: the
        newest item that answers (the items of programs that ended stay on the watcher's list)."""
        out = self.gdbus("--dest", "org.kde.StatusNotifierWatcher", "--object-path", "/StatusNotifierWatcher",
                         "--method", "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierWatcher",
                         "RegisteredStatusNotifierItems")
        self.last_items = out.strip()
        for entry in reversed(re.findall(r"'([^']+)'", out)):
            service = entry.split("/", 1)[0]
            answer = subprocess.run(["gdbus", "call", "--session", "--dest", service, "--object-path",
                                     "/StatusNotifierItem", "--method", "org.freedesktop.DBus.Properties.Get",
                                     "org.kde.StatusNotifierItem", "Id"],
                                    env=self.bus_env, capture_output=True, text=True, timeout=STEP_TIMEOUT)
            if answer.returncode == 0:
                return service
        return None

    def sni_call(self, service, path, method, *args):
        return self.gdbus("--dest", service, "--object-path", path, "--method", method, *args)

    def sni_menu_path(self, service):
        out = self.sni_call(service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties.Get",
                            "org.kde.StatusNotifierItem", "Menu")
        m = re.search(r"objectpath '([^']+)'", out)
        if not m:
            raise Failure(f"the tray item names no menu: {out.strip()}")
        return m.group(1)

    def sni_menu(self, service, path):
        """The labels of the menu's top level, each with its id, as the panel reads them."""
        self.sni_call(service, path, "com.canonical.dbusmenu.AboutToShow", "0")
        out = self.sni_call(service, path, "com.canonical.dbusmenu.GetLayout", "0", "int32 -1", "@as []")
        entries = {}
        for m in re.finditer(r"<\((?:int32 )?(\d+), \{([^}]*)\}", out):
            label = re.search(r"'label': <'([^']*)'>", m.group(2))
            if label:
                entries[label.group(1)] = int(m.group(1))
        return entries

    def terminate_and_check(self, program, settings):
        """SIGTERM ends the program as Exit does: 0, Visible=0 and the window's values saved."""
        program.send_signal(signal.SIGTERM)
        rc = self.wait_exit(program, "the program after SIGTERM")
        if rc != 0:
            raise Failure(f"the program ended with {rc} after SIGTERM, not 0")
        values = read_settings(settings)
        missing = [name for name in WINDOW_VALUES if name not in values]
        if values.get("Visible") != "0" or missing:
            raise Failure(f"after SIGTERM the settings hold Visible={values.get('Visible')!r}, "
                          f"and lack {missing}")
        print("SIGTERM: ended with 0; Visible=0 and the window's values saved")


def fresh_settings(path):
    """Takes the window's values and Visible out of the settings file, as if no program had
    ever ended with this file: what a later end saves is then its own."""
    with open(path, encoding="utf-8", errors="surrogateescape") as f:
        lines = f.readlines()
    dropped = set(WINDOW_VALUES) | {"Visible"}
    kept = [line for line in lines if line.split("=", 1)[0].strip() not in dropped]
    with open(path, "w", encoding="utf-8", errors="surrogateescape") as f:
        f.writelines(kept)
    values = read_settings(path)
    left = [name for name in dropped if name in values]
    if left:
        raise Failure(f"the settings file still holds {left} after they were taken out")


def quiet_sound(path):
    """The new-mail sound wrote nothing on the terminal (there is no sound card here)."""
    with open(path, errors="replace") as f:
        noise = [line for line in f if line.startswith("ALSA lib")]
    if noise:
        raise Failure(f"the new-mail sound wrote to the terminal: {noise[0].strip()}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tarvex", required=True)
    parser.add_argument("--watcher", required=True)
    parser.add_argument("--dovecot-dir", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--lsan-suppressions", required=True)
    parser.add_argument("--user", default="alice")
    parser.add_argument("--password", default="secret")
    args = parser.parse_args()
    run = WaylandRun(args)
    started = time.monotonic()
    try:
        run.main()
    except (Failure, OSError, subprocess.SubprocessError) as e:
        print(f"FAILED: {e}", file=sys.stderr)
        run.cleanup()
        for name in ("tarvex", "tarvex-again", "tarvex-third", "tarvex-second", "weston", "watcher"):
            for stream in ("out", "err"):
                path = os.path.join(run.work, f"{name}.{stream}")
                if os.path.exists(path) and os.path.getsize(path):
                    print(f"--- {name} std{stream} (end):", file=sys.stderr)
                    sys.stderr.write(open(path, errors="replace").read()[-6000:])
        print(f"logs: {run.work}", file=sys.stderr)
        return 1
    finally:
        run.cleanup()
    print(f"wayland e2e passed in {time.monotonic() - started:.1f} s; logs in {run.work}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
