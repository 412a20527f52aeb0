"""The hot key, the capture and the tray on the real program, as a person uses them."""

import shutil
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import harness  # noqa: E402
from harness import Program, settings_record  # noqa: E402

EXECUTABLE = harness.executable()
SAVED_TEXT = "截图已保存: "

# Holds a key grab on the root window until stdin closes; says "ready" once the server granted it.
GRABBER = r"""
import sys
from Xlib import X, XK, display
d = display.Display()
code = d.keysym_to_keycode(XK.string_to_keysym(sys.argv[1]))
mods = int(sys.argv[2])
for locks in (0, X.LockMask, X.Mod2Mask, X.LockMask | X.Mod2Mask):
    d.screen().root.grab_key(code, mods | locks, False, X.GrabModeAsync, X.GrabModeAsync)
d.sync()
print("ready", flush=True)
sys.stdin.read()
"""


class Desktop(Program):
    """The harness's program, with what the desktop tests need besides: a restart, a hot key held
    by another client before the start, and the tray icon."""

    def __init__(self, executable, grab_before_start=None, **kwargs):
        super().__init__(executable, **kwargs)
        self._grab = grab_before_start
        self._grabber = None

    # The harness checks for the notification daemon right before it starts the program: the
    # moment for another client to take the hot key.
    def _dunst_ready(self):
        ready = super()._dunst_ready()
        if ready and self._grab and self._grabber is None:
            self._grabber = subprocess.Popen(
                ["/usr/bin/python3", "-c", GRABBER, *self._grab], env=self._base_env(),
                stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
            self._helpers.append(self._grabber)
            if self._grabber.stdout.readline().strip() != "ready":
                raise RuntimeError("the other client did not get its grab")
        return ready

    def stop(self):
        super().stop()
        if self._grabber is not None:
            self._grabber.stdin.close()
            self._grabber.stdout.close()
            self._grabber = None

    def restart(self):
        """Ends the program (as the session's end does) and starts it again on the same data."""
        self.process.terminate()
        self.process.wait(10)
        env = self._base_env()
        env["APPDATA"] = str(self.appdata)
        self.process = harness._spawn([self.executable], self.root, "program.out",
                                      "program.err", env=env, cwd=self.root)
        self._app = None
        self.window_id = self.wait_for(lambda: self._find_window(harness.WINDOW_TITLE),
                                       "the program's window after the restart", timeout=20)

    def hot_key(self, *args):
        self.run_x("xdotool", *args)

    # -- the tray icon ---------------------------------------------------------------------

    def tray_icon(self):
        """The icon's window inside the tray host, once its place there is final."""
        last = [None, 0.0]

        def settled():
            found = self.run_x("xdotool", "search", "--classname", "^main-tray$",
                               check=False).split()
            geometry = None
            for window in found:
                g = self.window_geometry(int(window))
                if g["map_state"] == "IsViewable":
                    geometry = (int(window), g["x"], g["y"], g["width"], g["height"])
            if geometry != last[0]:
                last[0], last[1] = geometry, time.monotonic()
                return None
            return geometry if geometry and time.monotonic() - last[1] > 0.7 else None
        return self.wait_for(settled, "the tray icon in the tray", timeout=15)

    def embedded(self, window):
        """Whether the window lives inside another client's window (the tray's), not on the root."""
        from Xlib import display
        connection = display.Display(self.display)
        try:
            tree = connection.create_resource_object("window", window).query_tree()
            return tree.parent.id != connection.screen().root.id
        finally:
            connection.close()

    def click_tray(self, button):
        _, x, y, w, h = self.tray_icon()
        self.run_x("xdotool", "mousemove", str(x + w // 2), str(y + h // 2), "click",
                   str(button))

    def menu_windows(self):
        """The program's pop-up windows that are showing (the open tray menu)."""
        from Xlib import X, display
        connection = display.Display(self.display)
        try:
            shown = []
            for child in connection.screen().root.query_tree().children:
                attributes = child.get_attributes()
                if attributes.override_redirect and attributes.map_state == X.IsViewable:
                    geometry = child.get_geometry()
                    if geometry.width > 20 and geometry.height > 20:
                        shown.append(child.id)
            return shown
        finally:
            connection.close()

    def choose_from_tray_menu(self, downs):
        self.click_tray(3)
        self.wait_for(self.menu_windows, "the tray menu")
        time.sleep(0.2)
        self.run_x("xdotool", "key", *(["Down"] * downs), "Return")

    def page_shows(self, text):
        """Whether some element of the page holds `text` in its own text."""
        for node in self.find_all():
            try:
                content = node.queryText()
                if text in content.getText(0, content.characterCount):
                    return True
            except Exception:
                continue
        return False

    def focused_window(self):
        return int(self.run_x("xdotool", "getwindowfocus").strip())


def pngs(folder):
    return sorted(p.name for p in Path(folder).glob("*.png"))


class CaptureTest(unittest.TestCase):
    def setUp(self):
        self.folder = Path(tempfile.mkdtemp(prefix="zefu-saved-"))
        self.addCleanup(shutil.rmtree, self.folder, True)

    def wait_file(self, program, name):
        path = self.folder / name
        program.wait_for(path.exists, name)
        return path

    def test_hot_key_saves_the_screen_and_each_press_once(self):
        from PIL import Image
        with Desktop(EXECUTABLE, settings=settings_record(save_path=self.folder)) as program:
            program.find("保存并开始", "push button", timeout=20)
            before = program.still_screen()
            program.hot_key("key", "alt+shift+s")
            saved = Image.open(self.wait_file(program, "1.png"))
            self.assertEqual(saved.mode, "RGBA")
            self.assertEqual(saved.size, (1920, 1080))
            self.assertEqual(saved.convert("RGB").tobytes(), before.tobytes())
            program.wait_for(program.notifications, "the notification")
            self.assertEqual(program.notifications(),
                             [{"appname": "ZEFU截图", "summary": "ZEFU截图",
                               "body": SAVED_TEXT + "1.png"}])

            program.hot_key("key", "alt+shift+s")
            self.wait_file(program, "2.png")
            # Held well past the repeat delay: still one press.
            program.hot_key("keydown", "alt+shift+s", "sleep", "1.5", "keyup", "s", "keyup",
                            "shift", "keyup", "alt")
            self.wait_file(program, "3.png")
            time.sleep(1.0)
            self.assertEqual(pngs(self.folder), ["1.png", "2.png", "3.png"])
            self.assertEqual([n["body"] for n in program.notifications()],
                             [SAVED_TEXT + f"{n}.png" for n in (1, 2, 3)])
            self.assertNotIn("screenshot error", program.stderr())

    def test_only_the_first_monitor_in_the_servers_order_is_saved(self):
        from PIL import Image
        with Desktop(EXECUTABLE, settings=settings_record(save_path=self.folder),
                     screen="2560x1024x24") as program:
            # Made right first: the server lists monitors in the order they were made.
            program.run_x("xrandr", "--setmonitor", "right", "1280/338x1024/270+1280+0", "none")
            program.run_x("xrandr", "--setmonitor", "left", "1280/338x1024/270+0+0", "none")
            program.find("保存并开始", "push button", timeout=20)
            before = program.still_screen()
            program.hot_key("key", "alt+shift+s")
            saved = Image.open(self.wait_file(program, "1.png"))
            self.assertEqual(saved.size, (1280, 1024))
            right_half = before.crop((1280, 0, 2560, 1024))
            self.assertEqual(saved.convert("RGB").tobytes(), right_half.tobytes())

    def test_permanent_counter_survives_a_restart(self):
        with Desktop(EXECUTABLE, counter="41", settings=settings_record(
                save_path=self.folder, counter_reset="permanent")) as program:
            program.find("保存并开始", "push button", timeout=20)
            program.hot_key("key", "alt+shift+s")
            self.wait_file(program, "41.png")
            program.wait_for(lambda: program.counter_file().read_text() == "42", "counter 42")

            program.restart()
            program.find("保存并开始", "push button", timeout=20)
            program.hot_key("key", "alt+shift+s")
            self.wait_file(program, "42.png")
            program.wait_for(lambda: program.counter_file().read_text() == "43", "counter 43")
            self.assertEqual(pngs(self.folder), ["41.png", "42.png"])

    def test_session_save_starts_again_at_one_without_destroying_a_file(self):
        kept = b"an earlier picture"
        (self.folder / "1.png").write_bytes(kept)
        with Desktop(EXECUTABLE, settings=settings_record(save_path=self.folder),
                     counter="7") as program:
            program.press("保存并开始", timeout=20)
            program.find("立即截图", "push button")
            program.wait_for(lambda: not program.counter_file().exists(), "the counter deleted")
            program.hot_key("key", "alt+shift+s")
            self.wait_file(program, "2.png")
            self.assertEqual((self.folder / "1.png").read_bytes(), kept)
            self.assertEqual(pngs(self.folder), ["1.png", "2.png"])
            self.assertFalse(program.counter_file().exists())
            program.wait_for(lambda: len(program.notifications()) == 1, "the notification")
            self.assertEqual(program.notifications()[0]["body"], SAVED_TEXT + "2.png")

    def test_without_a_save_folder_a_press_writes_only_an_error(self):
        with Desktop(EXECUTABLE, settings=settings_record()) as program:
            program.find("保存并开始", "push button", timeout=20)
            program.hot_key("key", "alt+shift+s")
            program.wait_for(lambda: "screenshot error" in program.stderr(), "the error line")
            time.sleep(0.5)
            lines = [line for line in program.stderr().splitlines()
                     if line.startswith("screenshot")]
            self.assertEqual(lines, ["screenshot error: 请先设置保存目录"])
            self.assertEqual(list(program.root.rglob("*.png"))
                             and [p for p in program.root.rglob("*.png")
                                  if not p.name.startswith("screen-")], [])
            self.assertEqual(program.notifications(), [])


class HotKeyTakenTest(unittest.TestCase):
    def test_a_taken_hot_key_is_reported_and_a_new_one_works_after_saving(self):
        folder = Path(tempfile.mkdtemp(prefix="zefu-saved-"))
        self.addCleanup(shutil.rmtree, folder, True)
        alt_shift = str(1 << 3 | 1 << 0)  # Mod1Mask | ShiftMask
        with Desktop(EXECUTABLE, settings=settings_record(save_path=folder),
                     grab_before_start=("s", alt_shift)) as program:
            program.find("保存并开始", "push button", timeout=20)
            program.tray_icon()
            failures = [line for line in program.stderr().splitlines()
                        if line.startswith("注册快捷键失败: ")]
            self.assertEqual(failures, [
                "注册快捷键失败: Alt+Shift+KeyS is already grabbed by another X client "
                "(BadAccess)"])

            # The tray works as usual.
            program.click_tray(1)
            program.wait_for(lambda: not program.window_viewable(), "the window hidden")
            program.click_tray(1)
            program.wait_for(program.window_viewable, "the window shown")

            # The field takes the combination as it is pressed.
            hot_key_field = program.entries()[0]
            hot_key_field.queryComponent().grabFocus()
            program.key("ctrl+alt+k")
            program.wait_for(lambda: program.text_of(hot_key_field) == "Ctrl+Alt+K",
                             "the new hot key in its field")
            program.press("保存并开始")
            program.find("立即截图", "push button")
            program.hot_key("key", "ctrl+alt+k")
            program.wait_for((folder / "1.png").exists, "1.png by the new hot key")
            self.assertEqual(len([line for line in program.stderr().splitlines()
                                  if line.startswith("注册快捷键失败")]), 1)


class TrayTest(unittest.TestCase):
    def test_left_click_toggles_the_window_and_no_menu_opens(self):
        with Desktop(EXECUTABLE) as program:
            program.find("保存并开始", "push button", timeout=20)
            icon = program.tray_icon()[0]
            self.assertTrue(program.embedded(icon))
            self.assertTrue(program.window_viewable())
            program.click_tray(1)
            program.wait_for(lambda: not program.window_viewable(), "the window hidden")
            self.assertEqual(program.menu_windows(), [])
            program.click_tray(1)
            program.wait_for(program.window_viewable, "the window shown")
            time.sleep(0.5)
            self.assertEqual(program.menu_windows(), [])
            self.assertNotIn("CRITICAL", program.stderr())

    def test_menu_shows_captures_and_quits(self):
        folder = Path(tempfile.mkdtemp(prefix="zefu-saved-"))
        self.addCleanup(shutil.rmtree, folder, True)
        with Desktop(EXECUTABLE, settings=settings_record(save_path=folder)) as program:
            program.press("保存并开始", timeout=20)
            program.find("立即截图", "push button")

            # "显示窗口" on a hidden window shows it and gives it the focus.
            program.click_tray(1)
            program.wait_for(lambda: not program.window_viewable(), "the window hidden")
            program.choose_from_tray_menu(1)
            program.wait_for(program.window_viewable, "the window shown from the menu")
            program.wait_for(lambda: program.focused_window() == program.window_id,
                             "the focus on the window")
            program.wait_for(lambda: not program.menu_windows(), "the menu closed")

            # "立即截图": the page captures and shows where the file went.
            program.choose_from_tray_menu(2)
            saved = folder / "1.png"
            program.wait_for(saved.exists, "1.png from the tray menu")
            program.wait_for(lambda: program.page_shows("上次保存: " + str(saved)),
                             "the path on the running panel")

            program.choose_from_tray_menu(3)
            self.assertEqual(program.wait_exit(10), 0)


if __name__ == "__main__":
    harness.run_tests()
