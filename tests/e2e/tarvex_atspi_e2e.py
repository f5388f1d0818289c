#!/usr/bin/python3
"""The whole program as a screen reader meets it, through the accessibility bus.

A private Xvfb, a private session bus with the accessibility bus of at-spi2-core on it, and a
Dovecot of the test's own; the real tarvex binary on a fresh profile with
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1. The keyboard alone (xdotool) works the program: the first
run's Options dialog, the first check's box, F10 and Shift+F10, check (F5), open (Enter), every
format of the source window from its menu bar, save (Ctrl+S), print to PDF (Ctrl+P), delete (with
the question, answered by its letters), properties (Ctrl+Enter), Options and About, and exit
(Ctrl+Q). Everything is read back as a screen reader reads it (pyatspi): every window is walked,
and the run fails on a focusable object without a name, a field or a label whose label relation
is missing, a menu item of a command without its key, a message box that is no alert with its
text as description and a named icon, and a status bar change that sends no event.

Usage: tarvex_atspi_e2e.py --tarvex BIN --dovecot-script SCRIPT --lsan-suppressions FILE --work DIR
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tarvex_e2e import Failure, Run, STEP_TIMEOUT, POLL  # noqa: E402

pyatspi = None  # imported once the buses run: it connects when it is imported
GLib = None

# The keys each command's menu item must carry, as the accessibility bus tells them.
COMMAND_KEYS = {
    "Open": "Enter", "Save...": "Ctrl+S", "Save": "Ctrl+S", "Delete": "Del", "Print...": "Ctrl+P",
    "Print": "Ctrl+P", "Properties": "Ctrl+Enter", "Exit": "Ctrl+Q", "Check New Mail": "F5",
    "Options...": "Ctrl+,", "Copy": "Ctrl+C", "Select All": "Ctrl+A", "Close": "Esc",
}
FIELD_ROLES = ("text", "password text", "slider", "combo box", "spin button", "entry")


def normal_key(text):
    """A key binding in one spelling: "<Control>s" and "Ctrl+S" both read "ctrl+s"."""
    text = text.strip()
    text = re.sub(r"<Control>", "ctrl+", text, flags=re.I)
    text = re.sub(r"<Primary>", "ctrl+", text, flags=re.I)
    text = re.sub(r"<Shift>", "shift+", text, flags=re.I)
    text = re.sub(r"<Alt>", "alt+", text, flags=re.I)
    text = text.lower().replace("control+", "ctrl+").replace("delete", "del").replace("escape", "esc")
    text = text.replace("return", "enter").replace("comma", ",")
    return text


class AtspiRun(Run):
    def __init__(self, args):
        super().__init__(args)
        self.pid = None
        self.events = []  # (type, source role, new value) of the name changes
        self.focus_events = []  # (role, name, gained, source) of the focus changes
        self.problems = []

    def start(self, name, argv, env=None, cwd=None, pass_fds=()):
        import ctypes
        import signal

        def die_with_parent():
            ctypes.CDLL(None).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG
        out = open(os.path.join(self.work, f"{name}.out"), "wb")
        err = open(os.path.join(self.work, f"{name}.err"), "wb")
        proc = subprocess.Popen(argv, env=env, cwd=cwd, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                pass_fds=pass_fds, preexec_fn=die_with_parent)
        self.procs.append((name, proc))
        return proc

    # ---- the accessibility bus

    def pump(self):
        context = GLib.MainContext.default()
        while context.iteration(False):
            pass

    def app(self):
        self.pump()
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            child = desktop.getChildAtIndex(i)
            try:
                if child is not None and child.get_process_id() == self.pid:
                    return child
            except Exception:
                continue
        return None

    def windows(self):
        app = self.app()
        if app is None:
            return []
        found = []
        for i in range(app.childCount):
            child = app.getChildAtIndex(i)
            if child is not None:
                found.append(child)
        return found

    def window(self, role, name_regex, timeout=None):
        def probe():
            for w in self.windows():
                try:
                    state = w.getState()
                    if w.getRoleName() == role and re.search(name_regex, w.name or "") and \
                            state.contains(pyatspi.STATE_SHOWING):
                        return w
                except Exception:
                    continue
            return None
        return self.until(f"a {role} named /{name_regex}/ on the accessibility bus", probe, self.program,
                          timeout=timeout)

    def gone(self, role, name_regex):
        def probe():
            for w in self.windows():
                try:
                    if w.getRoleName() == role and re.search(name_regex, w.name or "") and \
                            w.getState().contains(pyatspi.STATE_SHOWING):
                        return False
                except Exception:
                    continue
            return True
        self.until(f"the {role} /{name_regex}/ goes", probe, self.program)

    @staticmethod
    def descendants(root, depth=0):
        if root is None or depth > 30:
            return
        yield root
        try:
            count = root.childCount
        except Exception:
            return
        # A table's cells: the first rows are enough to judge them.
        if root.getRoleName() in ("table", "tree table") and count > 40:
            count = 40
        for i in range(count):
            try:
                child = root.getChildAtIndex(i)
            except Exception:
                continue
            yield from AtspiRun.descendants(child, depth + 1)

    def find(self, root, role, name_regex=None, showing=True):
        for a in self.descendants(root):
            try:
                if a.getRoleName() != role:
                    continue
                if name_regex is not None and not re.search(name_regex, a.name or ""):
                    continue
                if showing and not a.getState().contains(pyatspi.STATE_SHOWING):
                    continue
                return a
            except Exception:
                continue
        return None

    def focused(self):
        for w in self.windows():
            for a in self.descendants(w):
                try:
                    if a.getState().contains(pyatspi.STATE_FOCUSED):
                        return a
                except Exception:
                    continue
        return None

    @staticmethod
    def describe(a):
        try:
            return f"{a.getRoleName()} \"{a.name}\""
        except Exception:
            return "(gone)"

    @staticmethod
    def labelled_by(a):
        for relation in a.getRelationSet():
            if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY and relation.getNTargets() > 0:
                return relation.getTarget(0)
        return None

    @staticmethod
    def label_for(a):
        for relation in a.getRelationSet():
            if relation.getRelationType() == pyatspi.RELATION_LABEL_FOR and relation.getNTargets() > 0:
                return relation.getTarget(0)
        return None

    @staticmethod
    def key_binding(a):
        try:
            action = a.queryAction()
        except NotImplementedError:
            return ""
        return ";".join(action.getKeyBinding(i) for i in range(action.nActions) if action.getKeyBinding(i))

    def dump(self):
        """Every window's tree as the bus shows it, into the work folder (a help on failure)."""
        lines = []
        for w in self.windows():
            for a in self.descendants(w):
                try:
                    depth, p = 0, a
                    while p is not None and p != w and depth < 30:
                        p, depth = p.parent, depth + 1
                    state = a.getState()
                    flags = [n for n, s in (("focusable", pyatspi.STATE_FOCUSABLE), ("focused", pyatspi.STATE_FOCUSED),
                                            ("showing", pyatspi.STATE_SHOWING), ("selected", pyatspi.STATE_SELECTED))
                             if state.contains(s)]
                    lines.append("  " * depth + f"{a.getRoleName()} \"{a.name}\" desc=\"{a.description}\" "
                                 f"keys=\"{self.key_binding(a)}\" {','.join(flags)}")
                except Exception as e:
                    lines.append(f"(error {e})")
        with open(os.path.join(self.work, "tree.txt"), "w") as f:
            f.write("\n".join(lines) + "\n")

    def problem(self, text):
        print(f"PROBLEM: {text}")
        self.problems.append(text)

    # ---- what every window must tell

    def judge(self, where, root):
        """Names, label relations, the keys of command items and the alerts' descriptions."""
        checked = 0
        for a in self.descendants(root):
            try:
                role, name, state = a.getRoleName(), (a.name or "").strip(), a.getState()
            except Exception:
                continue
            checked += 1
            if role in ("separator", "filler", "scroll bar", "panel", "page tab list"):
                continue
            if state.contains(pyatspi.STATE_FOCUSABLE) and state.contains(pyatspi.STATE_SHOWING) and not name:
                self.problem(f"{where}: a focusable {role} without a name")
            if root.getRoleName() in ("dialog", "alert") and role in FIELD_ROLES and \
                    state.contains(pyatspi.STATE_FOCUSABLE):
                label = self.labelled_by(a)
                if label is None or not (label.name or "").strip():
                    self.problem(f"{where}: the {role} \"{name}\" is related to no label")
            if role == "label" and name.endswith(":") and self.label_for(a) is None:
                self.problem(f"{where}: the label \"{name}\" names no field")
            if role in ("menu item", "check menu item", "radio menu item") and name in COMMAND_KEYS:
                keys = normal_key(self.key_binding(a))
                want = normal_key(COMMAND_KEYS[name])
                if want not in keys.split(";") and not keys.endswith(want):
                    self.problem(f"{where}: the menu item \"{name}\" carries the key \"{self.key_binding(a)}\", "
                                 f"not {COMMAND_KEYS[name]}")
        if checked < 2:
            self.problem(f"{where}: nothing to walk")
        return checked

    def judge_alert(self, text, icon, answer_keys, title_regex):
        alert = self.window("alert", title_regex)
        if (alert.description or "") != text:
            self.problem(f"the message box's description is \"{alert.description}\", not \"{text}\"")
        image = self.find(alert, "icon") or self.find(alert, "image")
        if image is None or (image.name or "") != icon:
            self.problem(f"the message box's icon is named \"{image.name if image else None}\", not \"{icon}\"")
        self.judge(f"message box \"{text}\"", alert)
        self.keys_to(title_regex, *answer_keys)
        return alert

    # ---- X

    def keys_to(self, title_regex, *keys):
        """The keys typed into the newest top-level window of that title."""
        windows = self.until(f"an X window titled /{title_regex}/", lambda: self.visible(title_regex), self.program)
        self.pump()
        self.focus_events.clear()
        self.focus_and_keys(windows[-1], *keys)

    def keys(self, *keys):
        for key in keys:
            if key.startswith("type:"):
                self.xdo("type", "--delay", "40", key[5:])
            else:
                self.xdo("key", "--delay", "60", key)

    def active_menu_item(self):
        """The menu item a screen reader speaks now: the last that took the focus (menus that pop
        up are no children of a window; the reader hears of them by their focus events)."""
        self.pump()
        for role, name, detail, source in reversed(self.focus_events):
            if role in ("menu item", "check menu item", "radio menu item", "menu") and detail == 1:
                try:
                    if source.getState().contains(pyatspi.STATE_SHOWING):
                        return source
                except Exception:
                    return None
                return None
        return None

    def menu_closed(self, menu):
        """The menu shows no more, or the focus went back from the menus to a window's control."""
        self.pump()
        try:
            if not menu.getState().contains(pyatspi.STATE_SHOWING):
                return True
        except Exception:
            return True
        gained = [e for e in self.focus_events if e[2] == 1]
        return bool(gained) and gained[-1][0] not in ("menu item", "check menu item", "radio menu item", "menu",
                                                       "popup menu", "menu bar")

    def on_focus(self, event):
        try:
            self.focus_events.append((event.source.getRoleName(), event.source.name, event.detail1, event.source))
        except Exception:
            pass

    def list(self, main):
        for role in ("tree", "tree table", "table"):
            found = self.find(main, role)
            if found is not None:
                return found
        return None

    def submenu(self, root, title):
        """The popup menu under the menu item of that title (shown or not)."""
        item = self.find(root, "menu item", rf"^{re.escape(title)}$", showing=False)
        if item is None:
            return None
        return self.find(item, "popup menu", showing=False)

    def status_text(self, main):
        bar = self.find(main, "status bar")
        if bar is None:
            return None
        for a in self.descendants(bar):
            if a.getRoleName() == "label" and a.name:
                return a.name
        return None

    # ---- the run

    def main(self):
        global pyatspi, GLib
        a = self.args
        if os.path.exists(self.work):
            shutil.rmtree(self.work)
        os.makedirs(self.work)
        for tool, package in (("Xvfb", "xvfb"), ("xdotool", "xdotool"), ("dbus-daemon", "dbus"),
                              ("pdftotext", "poppler-utils")):
            if not shutil.which(tool):
                raise Failure(f"{tool} is missing (Debian package {package}; scripts/test installs it)")
        launcher = "/usr/libexec/at-spi-bus-launcher"
        if not os.path.exists(launcher):
            raise Failure("at-spi-bus-launcher is missing (Debian package at-spi2-core)")

        # The test's own Dovecot: this run deletes a message.
        dovecot_dir = os.path.join(self.work, "dovecot")
        subprocess.run([a.dovecot_script, "start", dovecot_dir], check=True, timeout=STEP_TIMEOUT,
                       stdout=subprocess.DEVNULL)
        self.dovecot_dir = dovecot_dir
        port = open(os.path.join(dovecot_dir, "port")).read().strip()

        self.start_display(extra=("-br",))
        runtime = os.path.join(self.work, "runtime")
        os.makedirs(runtime, mode=0o700)

        # A session bus of our own, and the accessibility bus on it.
        read_fd, write_fd = os.pipe()
        self.start("dbus", ["dbus-daemon", "--session", "--nofork", "--nopidfile", f"--print-address={write_fd}"],
                   pass_fds=(write_fd,))
        os.close(write_fd)
        address = b""
        deadline = time.monotonic() + STEP_TIMEOUT
        while not address.endswith(b"\n") and time.monotonic() < deadline:
            chunk = os.read(read_fd, 256)
            if not chunk:
                break
            address += chunk
        os.close(read_fd)
        address = address.decode().strip()
        if not address:
            raise Failure("the session bus did not start")
        busenv = dict(os.environ, DISPLAY=self.display, DBUS_SESSION_BUS_ADDRESS=address, XDG_RUNTIME_DIR=runtime)
        for k in ("AT_SPI_BUS_ADDRESS", "SESSION_MANAGER"):
            busenv.pop(k, None)
        self.start("at-spi-bus-launcher", [launcher, "--launch-immediately"], env=busenv)

        def a11y_bus():
            result = subprocess.run(["dbus-send", "--session", "--dest=org.a11y.Bus", "--print-reply",
                                     "/org/a11y/bus", "org.a11y.Bus.GetAddress"], env=busenv,
                                    capture_output=True, text=True, timeout=STEP_TIMEOUT)
            return result.returncode == 0 and "unix:" in result.stdout
        self.until("the accessibility bus answers", a11y_bus)
        os.environ.update(DISPLAY=self.display, DBUS_SESSION_BUS_ADDRESS=address, XDG_RUNTIME_DIR=runtime)
        os.environ.pop("AT_SPI_BUS_ADDRESS", None)
        import pyatspi as module
        from gi.repository import GLib as glib
        pyatspi, GLib = module, glib
        pyatspi.Registry.registerEventListener(self.on_event, "object:property-change:accessible-name")
        pyatspi.Registry.registerEventListener(self.on_focus, "object:state-changed:focused")

        # The program on a fresh profile.
        home = os.path.join(self.work, "home")
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("XDG_", "QT_", "DBUS_", "SESSION_MANAGER", "LANGUAGE", "LC_"))}
        env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_DATA_HOME=os.path.join(home, ".local", "share"), XDG_CACHE_HOME=os.path.join(home, ".cache"),
                   XDG_STATE_HOME=os.path.join(home, ".local", "state"), XDG_RUNTIME_DIR=runtime,
                   DISPLAY=self.display, DBUS_SESSION_BUS_ADDRESS=address, QT_QPA_PLATFORM="xcb",
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", LANG="C.UTF-8", LC_ALL="C.UTF-8", TARVEX_KEYRING="off",
                   # No print server: the print dialog offers the PDF file alone, never a real printer.
                   CUPS_SERVER=os.path.join(self.work, "no-cups.sock"),
                   LSAN_OPTIONS=f"suppressions={a.lsan_suppressions}:print_suppressions=0")
        for d in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"):
            os.makedirs(env[d], exist_ok=True)
        self.program = self.start("tarvex", [a.tarvex], env=env, cwd=home)
        self.pid = self.program.pid
        self.until("the program shows on the accessibility bus", self.app, self.program)

        self.first_run(port)
        main = self.window("frame", r"^Tarvex [0-9.]+$")
        self.main_window(main)
        self.source_window(main)
        self.save_and_print(main)
        self.delete(main)
        self.properties(main)
        self.options_and_about(main)

        # Exit by its key: the program ends with 0.
        self.keys_to(r"^Tarvex [0-9.]+$", "ctrl+q")
        rc = self.wait_exit(self.program, "the program after Ctrl+Q")
        if rc != 0:
            raise Failure(f"the program ended with {rc} after Ctrl+Q, not 0")
        if self.problems:
            raise Failure(f"{len(self.problems)} problems a screen reader would meet:\n  " + "\n  ".join(self.problems))

    def on_event(self, event):
        try:
            self.events.append((event.type, event.source.getRoleName(), str(event.any_data)))
        except Exception:
            pass

    def first_run(self, port):
        # No server yet: the Options dialog opens. Its fields are named, related to their labels,
        # and the time-out is told in minutes as the dialog shows it.
        options = self.window("dialog", r"^Options$")
        self.judge_options(options)
        # Each field by its label's letter: Alt+S the server, Alt+U the user, Alt+P the password,
        # Alt+E the security (the test server speaks no TLS: the first choice, None), Alt+O the port.
        self.keys_to(r"^Options$", "alt+s", "ctrl+a", "type:127.0.0.1", "alt+u", "ctrl+a", "type:alice", "alt+p",
                     "ctrl+a", "type:secret", "alt+e", "Home", "alt+o", "ctrl+a", f"type:{port}")
        self.keys_to(r"^Options$", "Return")
        self.gone("dialog", r"^Options$")
        # The first check finds new mail and says so in an alert; Return answers it.
        self.judge_alert("You have new mail.", "Warning", ["Return"], r"^Tarvex [0-9.]+$")
        self.gone("alert", r"")

    def judge_options(self, options):
        self.judge("Options", options)
        slider = self.find(options, "slider")
        shown = [l.name for l in self.descendants(options)
                 if l.getRoleName() == "label" and re.fullmatch(r"(\d+ h ?)?(\d+ min ?)?(\d+ sec)?", l.name or "")
                 and l.name]
        if slider is None or not shown or (slider.description or "") != shown[0]:
            self.problem(f"the time-out slider tells \"{slider.description if slider else None}\", the dialog shows "
                         f"{shown}")
        for box in self.descendants(options):
            if box.getRoleName() == "check box" and not self.key_binding(box):
                self.problem(f"Options: the check box \"{box.name}\" has no key")

    def main_window(self, main):
        table = self.list(main)
        if table is None or table.name != "Messages":
            raise Failure(f"the message list is {self.describe(table) if table else 'missing'}, not named Messages")
        # The first check filled the list: the row the keyboard is on is selected.
        rows = self.until("three messages in the list", lambda: table.queryTable().nRows == 3 or None, self.program)
        del rows
        if table.queryTable().nSelectedRows != 1:
            self.problem(f"after the check {table.queryTable().nSelectedRows} rows are selected, not the current one")
        self.judge("main window", main)
        status = self.status_text(main)
        if status != "Messages: 3":
            self.problem(f"the status bar reads \"{status}\"")

        # F10: the menu bar, its first menu open with its first item active.
        self.keys_to(r"^Tarvex [0-9.]+$", "F10")
        item = self.until("F10 opens the File menu with Open active", lambda: self.active_menu_item(), self.program)
        if item.name != "Open":
            self.problem(f"F10 made \"{item.name}\" active, not Open")
        self.judge("the File menu", item.parent)
        self.keys("Escape", "Escape")
        for menu_title in ("File", "View", "Message", "Help"):
            menu = self.submenu(main, menu_title)
            if menu is None:
                self.problem(f"no {menu_title} menu in the main window's menu bar")
            else:
                self.judge(f"the {menu_title} menu", menu)
        # Shift+F10: the context menu, Open active.
        self.keys_to(r"^Tarvex [0-9.]+$", "shift+F10")
        item = self.until("Shift+F10 opens the context menu with an item active", self.active_menu_item, self.program)
        if item.name != "Open":
            self.problem(f"Shift+F10 made \"{item.name}\" active, not Open")
        menu = item.parent
        self.judge("the context menu", menu)
        self.keys("Escape")
        self.until("the context menu closes", lambda: self.menu_closed(menu), self.program)

        # F5 checks: no new mail now, said in an alert; the status bar sends its change.
        self.events.clear()
        self.keys_to(r"^Tarvex [0-9.]+$", "F5")
        self.judge_alert("No new messages.", "Warning", ["Return"], r"^Tarvex [0-9.]+$")
        self.gone("alert", r"")
        changes = [e for e in self.events if e[1] == "label"]
        if not any("Connecting" in e[2] or "Messages" in e[2] or "Authorization" in e[2] for e in changes):
            self.problem(f"the status bar's changes sent no name-change event ({self.events[:5]})")

    def source_window(self, main):
        table = self.list(main)
        subject = self.selected_subject(table)
        self.keys_to(r"^Tarvex [0-9.]+$", "Return")
        source = self.window("frame", "^" + re.escape(subject) + "$")
        title = "^" + re.escape(subject) + "$"
        bar = self.find(source, "menu bar")
        titles = [bar.getChildAtIndex(i).name for i in range(bar.childCount)] if bar else []
        if titles[:3] != ["Format", "Encoding", "Edit"]:
            self.problem(f"the source window's menu bar holds {titles}")
        for letter, view in (("p", "Plain Text"), ("q", "Quoted Printable"), ("b", "Base 64"), ("t", "Text")):
            self.keys_to(title, "F10")
            item = self.until("F10 opens the Format menu", self.active_menu_item, self.program)
            self.judge(f"the Format menu ({view})", item.parent)
            self.keys(letter)
            memo = self.until(f"the text area is named {view}", lambda: self.find(source, "text", rf"^{view}$"),
                              self.program)
            self.judge(f"source window, {view}", source)
        text = memo.queryText().getText(0, -1)
        if "From: " not in text or "Subject: " not in text:
            self.problem(f"the Text view reads {text[:200]!r}")
        for menu_title in ("Format", "Encoding", "Edit"):
            menu = self.submenu(source, menu_title)
            if menu is None:
                self.problem(f"no {menu_title} menu in the source window's menu bar")
            else:
                self.judge(f"the source window's {menu_title} menu", menu)
        self.keys_to(title, "shift+F10")
        item = self.until("Shift+F10 opens the source window's context menu", self.active_menu_item, self.program)
        if item.name != "Format":
            self.problem(f"Shift+F10 in the source made \"{item.name}\" active, not Format")
        # Escape closes the menu alone (its Format item is the menu bar's too, so the bus tells no
        # closing of its own); the window stays.
        self.keys("Escape")
        time.sleep(1)
        self.window("frame", title, timeout=5) or self.problem("Escape on the context menu closed the source window")
        self.keys_to(title, "Escape")
        self.gone("frame", title)

    def selected_subject(self, table):
        t = table.queryTable()
        rows = t.getSelectedRows()
        if not rows:
            raise Failure("no row is selected")
        for column in range(t.nColumns):
            header = t.getColumnHeader(column)
            if header is not None and header.name == "Subject":
                return t.getAccessibleAt(rows[0], column).name
        raise Failure("the list has no Subject column")

    def save_and_print(self, main):
        table = self.list(main)
        subject = self.selected_subject(table)
        saved = os.path.join(self.work, "saved.txt")
        self.keys_to(r"^Tarvex [0-9.]+$", "ctrl+s")
        dialog = self.window("dialog", r".")
        self.keys_to("^" + re.escape(dialog.name) + "$", "ctrl+a", f"type:{saved}", "Return")
        self.until("the message is saved", lambda: os.path.exists(saved) and os.path.getsize(saved) > 0, self.program)
        # The file holds the chosen message as the server keeps it (line ends aside).
        time.sleep(0.5)
        kept = self.server_messages()
        text = open(saved, "rb").read().replace(b"\r\n", b"\n")
        if text not in kept:
            self.problem(f"the saved file is none of the messages as the server keeps them: {text[:200]!r}")
        elif any(f"Subject: {subject}\n".encode() in other for other in kept if other != text):
            self.problem(f"the saved file is not the message {subject!r}")

        home = os.path.join(self.work, "home")
        before = {f for f in os.listdir(home) if f.endswith(".pdf")}
        self.keys_to(r"^Tarvex [0-9.]+$", "ctrl+p")
        dialog = self.window("dialog", r"Print")
        self.keys_to("^" + re.escape(dialog.name) + "$", "Return")

        def printed():
            made = [f for f in os.listdir(home) if f.endswith(".pdf") and f not in before]
            return made and os.path.getsize(os.path.join(home, made[0])) > 0 and made
        made = self.until("the message is printed into a PDF file", printed, self.program)
        time.sleep(0.5)
        text = subprocess.run(["pdftotext", os.path.join(home, made[0]), "-"], capture_output=True, text=True,
                              timeout=STEP_TIMEOUT).stdout
        if "Subject:" not in text:
            self.problem(f"the printed PDF reads {text[:200]!r}")

    def server_messages(self):
        """The messages of alice's mailbox as the test Dovecot keeps them (LF line ends)."""
        box = os.path.join(self.dovecot_dir, "mail", "alice")
        return [open(os.path.join(box, sub, name), "rb").read() for sub in ("cur", "new")
                for name in sorted(os.listdir(os.path.join(box, sub)))]

    def delete(self, main):
        table = self.list(main)
        subject = self.selected_subject(table)
        # The question, answered No by its letter: nothing goes.
        self.keys_to(r"^Tarvex [0-9.]+$", "Delete")
        self.judge_alert("Delete selected message?", "Question", ["n"], r"^Tarvex [0-9.]+$")
        self.gone("alert", r"")
        if table.queryTable().nRows != 3 or len(self.server_messages()) != 3:
            self.problem("No deleted a message")
        # Yes, by its letter: the message goes from the server, the list and the status bar's count.
        self.keys_to(r"^Tarvex [0-9.]+$", "Delete")
        self.judge_alert("Delete selected message?", "Question", ["y"], r"^Tarvex [0-9.]+$")
        self.gone("alert", r"")
        self.until("the list holds two messages", lambda: table.queryTable().nRows == 2, self.program)
        self.until("the status bar reads Messages: 2", lambda: self.status_text(main) == "Messages: 2", self.program)
        self.until("the server holds two messages", lambda: len(self.server_messages()) == 2, self.program)
        if any(f"Subject: {subject}\n".encode() in text for text in self.server_messages()):
            self.problem(f"the message {subject!r} is still on the server; another went")

    def properties(self, main):
        table = self.list(main)
        subject = self.selected_subject(table)
        for close in ("Escape", "ctrl+w"):
            self.keys_to(r"^Tarvex [0-9.]+$", "ctrl+Return")
            dialog = self.window("dialog", "^Properties: " + re.escape(subject) + "$")
            self.judge("Properties", dialog)
            memo = self.find(dialog, "text")
            label = self.labelled_by(memo) if memo else None
            if label is None or label.name != "Internet headers:":
                self.problem(f"the header lines are labelled by {self.describe(label) if label else None}")
            self.keys_to("^" + re.escape(subject) + "$", close)
            self.gone("dialog", "^Properties: ")

    def options_and_about(self, main):
        self.keys_to(r"^Tarvex [0-9.]+$", "ctrl+comma")
        options = self.window("dialog", r"^Options$")
        self.judge_options(options)
        self.keys_to(r"^Options$", "Escape")
        self.gone("dialog", r"^Options$")
        # About, from the Help menu by its letters.
        self.keys_to(r"^Tarvex [0-9.]+$", "alt+h")
        self.until("the Help menu opens", self.active_menu_item, self.program)
        self.keys("a")
        about = self.window("dialog", r"About")
        self.judge("About", about)
        self.keys_to("^" + re.escape(about.name) + "$", "Escape")
        self.gone("dialog", r"About")

    def cleanup(self):
        super().cleanup()
        if getattr(self, "dovecot_dir", None):
            subprocess.run([self.args.dovecot_script, "stop", self.dovecot_dir], timeout=STEP_TIMEOUT)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tarvex", required=True)
    parser.add_argument("--dovecot-script", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--lsan-suppressions", required=True)
    args = parser.parse_args()
    run = AtspiRun(args)
    run.program = None
    started = time.monotonic()
    try:
        run.main()
    except (Failure, OSError, subprocess.SubprocessError) as e:
        print(f"FAILED: {e}", file=sys.stderr)
        if run.x:
            run.screenshot("failure")
        if pyatspi is not None and run.program is not None and run.program.poll() is None:
            try:
                print(f"last focus events: {[e[:3] for e in run.focus_events[-12:]]}", file=sys.stderr)
                run.dump()
            except Exception as e:
                print(f"no tree: {e}", file=sys.stderr)
        run.cleanup()
        path = os.path.join(run.work, "tarvex.err")
        if os.path.exists(path) and os.path.getsize(path):
            print("--- tarvex stderr:", file=sys.stderr)
            sys.stderr.write(open(path, errors="replace").read()[-20000:])
        print(f"screenshots and logs: {run.work}", file=sys.stderr)
        return 1
    finally:
        run.cleanup()
    print(f"accessibility e2e passed in {time.monotonic() - started:.1f} s")
    return 0


if __name__ == "__main__":
    sys.exit(main())
