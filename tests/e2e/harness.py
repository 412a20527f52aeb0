"""Runs the real program the way a person does, and watches what it does.

Each `Program` gets an Xvfb server of its own (display chosen by the server), a notification
daemon (dunst, its output kept), a tray host (trayer), a temporary APPDATA and save folder. The
page is driven through the accessibility tree (pyatspi) and the X server (xdotool, python-xlib).

Test scripts run under Debian's /usr/bin/python3 (pyatspi, Xlib, PIL) and call `run_tests()`,
which first moves the whole script into a private D-Bus session, so the bus, the accessibility
daemons and everything the program starts go away with the test.

    with Program(executable, settings={...}) as program:
        program.press("保存并开始")
        program.wait_for(lambda: program.settings_file().exists(), "settings written")
"""

import atexit
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

DATA_FOLDER_NAME = "ZEFU截图"
WINDOW_TITLE = "ZEFU截图"
_SESSION_MARK = "ZEFU_E2E_PRIVATE_BUS"


DEFAULT_SETTINGS = {"hotkey": "Alt+Shift+S", "naming_mode": "number", "prefix": "截图_",
                    "counter_reset": "session", "show_notification": True, "save_path": ""}


class TimedOut(AssertionError):
    pass


def settings_record(**changes):
    """The default settings with `changes` (a save_path may be a Path), fields in order."""
    record = dict(DEFAULT_SETTINGS, **changes)
    record["save_path"] = os.fspath(record["save_path"])
    return record


def json_text(record):
    """A record as the program writes it: compact JSON, UTF-8 text, keys in the given order."""
    return json.dumps(record, ensure_ascii=False, separators=(",", ":"))


def settings_json(**changes):
    """The settings file's text that the program writes for these settings."""
    return json_text(settings_record(**changes))


def wait_for(condition, what, timeout=10.0, interval=0.05):
    """Polls `condition` until it gives something true, and returns that; fails after `timeout`."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise TimedOut(f"timed out after {timeout:.1f} s waiting for {what}")
        time.sleep(interval)


def _spawn(args, folder, out=None, err=None, **kwargs):
    """Starts a process whose output goes to files in `folder` (None: discarded)."""
    files = [open(folder / name, "wb") if name else subprocess.DEVNULL for name in (out, err)]
    try:
        return subprocess.Popen(args, stdout=files[0], stderr=files[1], **kwargs)
    finally:
        for file in files:
            if file is not subprocess.DEVNULL:
                file.close()


def _start_xvfb(folder, screen):
    read_end, write_end = os.pipe()
    server = _spawn(["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen, "-nolisten",
                     "tcp", "-noreset"], folder, "xvfb.log", "xvfb.log", pass_fds=(write_end,))
    os.close(write_end)
    number = b""
    deadline = time.monotonic() + 10
    os.set_blocking(read_end, False)
    while not number.endswith(b"\n"):
        if server.poll() is not None or time.monotonic() > deadline:
            server.kill()
            raise RuntimeError("Xvfb did not start: " + (folder / "xvfb.log").read_text())
        try:
            chunk = os.read(read_end, 16)
        except BlockingIOError:
            time.sleep(0.02)
            continue
        number += chunk
    os.close(read_end)
    return server, ":" + number.decode().strip()


class Program:
    """The real executable on a fresh X server with a fresh data folder.

    settings: a dict (written as JSON) or a text placed as settings.json before the start.
    counter: text placed as counter.txt. appdata=False leaves APPDATA unset.
    tray: start a tray host. screen: Xvfb's "WxHxD".
    """

    def __init__(self, executable, settings=None, counter=None, appdata=True, tray=True,
                 screen="1920x1080x24", env=None, start_timeout=20.0):
        self.executable = str(executable)
        self.root = Path(tempfile.mkdtemp(prefix="zefu-e2e-"))
        self.appdata = self.root / "appdata" if appdata else None
        self.save_folder = self.root / "saved"
        self.save_folder.mkdir()
        self._settings = settings
        self._counter = counter
        self._tray = tray
        self._screen = screen
        self._extra_env = env or {}
        self._start_timeout = start_timeout
        self._helpers = []
        self.process = None
        self.display = None
        self._app = None

    # -- life cycle ------------------------------------------------------------------------

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, *exc):
        self.stop()
        return False

    def start(self):
        if self.appdata is not None:
            self.data_folder.mkdir(parents=True)
            if self._settings is not None:
                text = (self._settings if isinstance(self._settings, str)
                        else json_text(self._settings))
                self.settings_file().write_text(text, encoding="utf-8")
            if self._counter is not None:
                (self.data_folder / "counter.txt").write_text(self._counter)

        xvfb, self.display = _start_xvfb(self.root, self._screen)
        self._helpers.append(xvfb)
        env = self._base_env()
        self.dunst_log = self.root / "dunst.out"
        self._helpers.append(_spawn(["dunst", "-print"], self.root, "dunst.out", "dunst.err",
                                    env=env))
        if self._tray:
            self._helpers.append(_spawn(
                ["trayer", "--edge", "top", "--align", "right", "--SetDockType", "true",
                 "--expand", "false", "--widthtype", "request"], self.root, None, "trayer.err",
                env=env))
        self.wait_for(self._dunst_ready, "the notification daemon on the bus", timeout=10)

        app_env = dict(env)
        if self.appdata is not None:
            app_env["APPDATA"] = str(self.appdata)
        else:
            app_env.pop("APPDATA", None)
        app_env.update(self._extra_env)
        self.stdout_path = self.root / "program.out"
        self.stderr_path = self.root / "program.err"
        self.started_at = time.monotonic()
        self.process = _spawn([self.executable], self.root, "program.out", "program.err",
                              env=app_env, cwd=self.root)
        self.window_id = self.wait_for(lambda: self._find_window(WINDOW_TITLE),
                                       "the program's window", timeout=self._start_timeout)

    def stop(self):
        if self.process is not None and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        for helper in reversed(self._helpers):
            if helper.poll() is None:
                helper.terminate()
                try:
                    helper.wait(5)
                except subprocess.TimeoutExpired:
                    helper.kill()
                    helper.wait()
        self._helpers = []
        if os.environ.get("ZEFU_E2E_KEEP"):
            print(f"kept {self.root}", file=sys.stderr)
        else:
            shutil.rmtree(self.root, ignore_errors=True)

    def _base_env(self):
        env = dict(os.environ)
        env.update({
            "DISPLAY": self.display,
            "GDK_BACKEND": "x11",
            "NO_AT_BRIDGE": "0",
            "XDG_CONFIG_HOME": str(self.root / "config"),
            "XDG_DATA_HOME": str(self.root / "data"),
            "XDG_CACHE_HOME": str(self.root / "cache"),
        })
        env.pop("WAYLAND_DISPLAY", None)
        env.pop("APPDATA", None)
        return env

    def _dunst_ready(self):
        result = subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
             "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner",
             "string:org.freedesktop.Notifications"],
            capture_output=True, text=True)
        return "boolean true" in result.stdout

    # -- waiting and the process -----------------------------------------------------------

    def wait_for(self, condition, what, timeout=10.0):
        def checked():
            if self.process is not None and self.process.poll() is not None:
                raise AssertionError(
                    f"the program ended with code {self.process.returncode} while waiting for "
                    f"{what}; standard error:\n{self.stderr()}")
            return condition()
        return wait_for(checked, what, timeout)

    def wait_exit(self, timeout=10.0):
        """The exit code, once the program has ended by itself."""
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            raise TimedOut(f"the program did not end within {timeout:.1f} s") from None

    def running(self):
        return self.process.poll() is None

    def stderr(self):
        return self.stderr_path.read_text(errors="replace")

    def stdout(self):
        return self.stdout_path.read_text(errors="replace")

    # -- files -----------------------------------------------------------------------------

    @property
    def data_folder(self):
        return self.appdata / DATA_FOLDER_NAME

    def settings_file(self):
        return self.data_folder / "settings.json"

    def counter_file(self):
        return self.data_folder / "counter.txt"

    # -- the X server ----------------------------------------------------------------------

    def run_x(self, *args, check=True):
        result = subprocess.run(list(args), env=self._base_env(), capture_output=True, text=True,
                                timeout=15)
        if check and result.returncode != 0:
            raise RuntimeError(f"{args[0]} failed: {result.stderr.strip()}")
        return result.stdout

    def _find_window(self, title, visible=True):
        args = ["xdotool", "search"] + (["--onlyvisible"] if visible else []) + [
            "--name", "^" + re.escape(title) + "$"]
        found = self.run_x(*args, check=False).split()
        return int(found[0]) if found else None

    def find_window(self, title, visible=True):
        return self._find_window(title, visible)

    def window_geometry(self, window=None):
        """x, y, width and height of the window's inside, in screen pixels."""
        text = self.run_x("xwininfo", "-id", str(window or self.window_id))
        values = {}
        for key, pattern in (("x", r"Absolute upper-left X:\s+(-?\d+)"),
                             ("y", r"Absolute upper-left Y:\s+(-?\d+)"),
                             ("width", r"Width:\s+(\d+)"), ("height", r"Height:\s+(\d+)")):
            values[key] = int(re.search(pattern, text).group(1))
        values["map_state"] = re.search(r"Map State:\s+(\w+)", text).group(1)
        return values

    def window_property(self, name, window=None):
        """xprop's text of one property of the window."""
        return self.run_x("xprop", "-id", str(window or self.window_id), name)

    def window_viewable(self, window=None):
        return self.window_geometry(window)["map_state"] == "IsViewable"

    def screen_size(self):
        text = self.run_x("xdpyinfo")
        width, height = re.search(r"dimensions:\s+(\d+)x(\d+)", text).groups()
        return int(width), int(height)

    def screenshot(self, path=None):
        """The whole screen as a PNG file (ImageMagick's import); returns its path."""
        path = Path(path or self.root / f"screen-{time.monotonic_ns()}.png")
        self.run_x("import", "-window", "root", str(path))
        return path

    def screen_image(self):
        """The whole screen as an RGB picture."""
        from PIL import Image
        return Image.open(self.screenshot()).convert("RGB")

    def still_screen(self):
        """The screen once two grabs in a row agree: nothing is moving on it."""
        last = [None]

        def settled():
            now = self.screen_image()
            same = last[0] is not None and now.tobytes() == last[0].tobytes()
            last[0] = now
            return now if same else None
        return self.wait_for(settled, "a still screen", timeout=15)

    def key(self, *keys, window=None):
        target = window or self.window_id
        self.run_x("xdotool", "windowfocus", "--sync", str(target), check=False)
        self.run_x("xdotool", "key", "--clearmodifiers", *keys)

    def type_text(self, text, window=None):
        target = window or self.window_id
        self.run_x("xdotool", "windowfocus", "--sync", str(target), check=False)
        self.run_x("xdotool", "type", "--delay", "20", text)

    def request_close(self, window=None):
        """What a window manager's close button does: WM_DELETE_WINDOW to the window."""
        from Xlib import X, display, protocol
        connection = display.Display(self.display)
        try:
            target = connection.create_resource_object("window", window or self.window_id)
            protocols = connection.intern_atom("WM_PROTOCOLS")
            delete = connection.intern_atom("WM_DELETE_WINDOW")
            event = protocol.event.ClientMessage(window=target, client_type=protocols,
                                                 data=(32, [delete, X.CurrentTime, 0, 0, 0]))
            target.send_event(event, event_mask=X.NoEventMask)
            connection.sync()
        finally:
            connection.close()

    # -- notifications ---------------------------------------------------------------------

    def notifications(self, keys=("appname", "summary", "body")):
        """Every notification the daemon received, in order: dicts with the `keys` dunst printed
        (also desktop_entry, icon_id, "raw_icon set", ...)."""
        text = self.dunst_log.read_text(errors="replace")
        found = []
        for block in re.findall(r"\{(.*?)\n\}", text, flags=re.S):
            fields = dict(re.findall(r"^\t([a-z_ ]+): '?(.*?)'?$", block, flags=re.M))
            if "summary" in fields:
                found.append({key: fields.get(key, "") for key in keys})
        return found

    # -- the accessibility tree ------------------------------------------------------------

    def accessible_app(self, timeout=15.0):
        import pyatspi
        pid = self.process.pid

        def find():
            desktop = pyatspi.Registry.getDesktop(0)
            for index in range(desktop.childCount):
                app = desktop.getChildAtIndex(index)
                try:
                    if app is not None and app.get_process_id() == pid:
                        return app
                except Exception:
                    continue
            return None

        if self._app is None:
            self._app = self.wait_for(find, "the program in the accessibility tree", timeout)
        return self._app

    def find_all(self, name=None, role=None, root=None, contains=False):
        """Every accessible under `root` (the program) whose name and role name match."""
        import pyatspi  # noqa: F401  (loads the bindings the objects below need)
        start = root or self.accessible_app()
        matches, stack = [], [start]
        while stack:
            node = stack.pop()
            try:
                node_name, node_role = node.name or "", node.getRoleName()
                children = [node.getChildAtIndex(i) for i in range(node.childCount)]
            except Exception:
                continue
            name_ok = name is None or (name in node_name if contains else node_name == name)
            if name_ok and (role is None or node_role == role):
                matches.append(node)
            stack.extend(child for child in reversed(children) if child is not None)
        return matches

    def find(self, name=None, role=None, timeout=10.0, contains=False, root=None,
             showing=True):
        """The first accessible with that name (and role), waiting until it is there."""
        def first():
            for node in self.find_all(name, role, root, contains):
                if not showing or self.is_showing(node):
                    return node
            return None
        return self.wait_for(first, f"{role or 'accessible'} {name!r}", timeout)

    def is_showing(self, node):
        import pyatspi
        try:
            return node.getState().contains(pyatspi.STATE_SHOWING)
        except Exception:
            return False

    def is_checked(self, node):
        import pyatspi
        return node.getState().contains(pyatspi.STATE_CHECKED)

    def text_of(self, node):
        """The text an entry holds."""
        text = node.queryText()
        return text.getText(0, text.characterCount)

    def press(self, name, role="push button", timeout=10.0, root=None):
        button = self.find(name, role, timeout, root=root)
        button.queryAction().doAction(0)
        return button

    def entries(self):
        """The page's text fields in document order."""
        return self.find_all(role="entry")

    def entry_texts(self):
        """What the page's text fields hold, in document order."""
        return [self.text_of(entry) for entry in self.entries()]

    def choose_folder_in_dialog(self, folder, title="选择文件夹", attempts=3):
        """Answers an open folder dialog with `folder`: its location field, then Return."""
        dialog = self.wait_for(lambda: self.find_window(title), "the folder dialog")
        picker = self.find(title, "file chooser", showing=False)
        target = str(folder).rstrip("/") + "/"
        seen = []
        for _ in range(attempts):
            self.key("ctrl+l", window=dialog)
            try:
                field = self.find(role="text", root=picker, timeout=3)
            except TimedOut:
                continue
            self.key("ctrl+a", "BackSpace", window=dialog)
            self.type_text(target, window=dialog)
            # Typing into a busy X server can lose characters; only a complete path is taken.
            try:
                self.wait_for(lambda: self.text_of(field) == target, "the typed path", timeout=3)
            except TimedOut:
                seen.append(self.text_of(field))
                continue
            self.key("Return", window=dialog)
            self.wait_for(lambda: not self.find_window(title), "the folder dialog to close")
            return
        raise AssertionError(f"could not type {target!r} into the folder dialog; it held {seen}")

    def fill(self, entry, text, window=None):
        """Focuses a page field, clears it and types `text` as a person would."""
        entry.queryComponent().grabFocus()
        self.key("ctrl+a", "BackSpace", window=window)
        if text:
            self.type_text(text, window=window)


def run_tests():
    """Runs the unittest cases of the calling script inside a private D-Bus session."""
    if not os.environ.get(_SESSION_MARK):
        # The accessibility bus puts its socket in XDG_RUNTIME_DIR (else ~/.cache): one folder
        # per run, or tests running side by side take each other's bus.
        runtime = tempfile.mkdtemp(prefix="zefu-e2e-runtime-")
        env = dict(os.environ, **{_SESSION_MARK: runtime, "XDG_RUNTIME_DIR": runtime})
        os.execvpe("dbus-run-session",
                   ["dbus-run-session", "--", sys.executable, *sys.argv], env)
    atexit.register(shutil.rmtree, os.environ[_SESSION_MARK], True)
    # Accessibility must be on for the program's tree to be published.
    subprocess.run(["dbus-send", "--session", "--dest=org.a11y.Bus", "/org/a11y/bus",
                    "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status",
                    "string:IsEnabled", "variant:boolean:true"], capture_output=True)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    unittest.main()


def executable():
    """The program under test: $ZEFU_EXECUTABLE (CTest sets it)."""
    path = os.environ.get("ZEFU_EXECUTABLE")
    if not path:
        raise SystemExit("set ZEFU_EXECUTABLE to the program's path")
    return Path(path).resolve()
