"""The window, its page and the shell's dialogs and notifications, on the real program."""

import sys
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import harness  # noqa: E402
from harness import Program, settings_json  # noqa: E402

EXECUTABLE = harness.executable()
MINIMIZED_TEXT = "程序已最小化到托盘，右下角点击图标可重新打开"
BACKGROUND = (245, 245, 245)



class WindowTest(unittest.TestCase):
    def test_window_page_and_defaults(self):
        with Program(EXECUTABLE) as program:
            program.find("保存并开始", "push button", timeout=20)
            shown_after = time.monotonic() - program.started_at
            print(f"start to page shown: {shown_after:.2f} s", file=sys.stderr)

            geometry = program.window_geometry()
            screen_width, screen_height = program.screen_size()
            self.assertEqual((geometry["width"], geometry["height"]), (560, 710))
            self.assertEqual(geometry["x"], (screen_width - 560) // 2)
            self.assertEqual(geometry["y"], (screen_height - 710) // 2)

            # The context's default window icon, 32 by 32 pixels.
            self.assertIn("Icon (32 x 32)", program.window_property("_NET_WM_ICON"))
            self.assertIn('"ZEFU截图"', program.window_property("_NET_WM_NAME"))

            # Without a settings file the form shows the defaults.
            program.wait_for(lambda: "Alt+Shift+S" in program.entry_texts(), "the hot-key field")
            # The prefix field shows only in the prefix mode.
            self.assertEqual(program.entry_texts(), ["Alt+Shift+S", ""])

            from PIL import Image
            x, y, w, h = geometry["x"], geometry["y"], geometry["width"], geometry["height"]

            def painted():
                # The page is drawn, text and pictures, not an empty view.
                shot = Image.open(program.screenshot()).convert("RGB")
                colours = shot.crop((x, y, x + w, y + h)).getcolors(maxcolors=1 << 20)
                return shot if len(colours) > 200 else None

            shot = program.wait_for(painted, "the page to be painted", timeout=30)
            print(f"start to page painted: {time.monotonic() - program.started_at:.2f} s",
                  file=sys.stderr)
            for corner in ((x, y), (x + w - 1, y), (x, y + h - 1), (x + w - 1, y + h - 1)):
                self.assertEqual(shot.getpixel(corner), BACKGROUND, corner)
            # Outside the window the bare root window shows.
            self.assertEqual(shot.getpixel((x - 1, y - 1)), (0, 0, 0))
            self.assertFalse(program.stderr().count("CONSOLE JS ERROR"), program.stderr())

    def test_form_shows_the_settings_file(self):
        # Only written into the settings, never created.
        folder = "/srv/截图 图片"
        settings = {"hotkey": "Ctrl+Alt+K", "naming_mode": "prefix", "prefix": "笔记_",
                    "counter_reset": "permanent", "show_notification": False,
                    "save_path": folder}
        with Program(EXECUTABLE, settings=settings) as program:
            program.wait_for(lambda: "Ctrl+Alt+K" in program.entry_texts(), "the loaded hot key")
            self.assertEqual(program.entry_texts(), ["Ctrl+Alt+K", "笔记_", folder])
            # The choices have no text of their own to read; saving at once writes back what the
            # form holds, so the file shows that every choice was loaded.
            program.settings_file().unlink()
            program.press("保存并开始")
            program.find("立即截图", "push button")
            self.assertEqual(program.settings_file().read_text(encoding="utf-8"),
                             settings_json(**settings))


class SaveTest(unittest.TestCase):
    def test_blank_folder_shows_a_native_message_and_writes_nothing(self):
        with Program(EXECUTABLE) as program:
            program.press("保存并开始", timeout=20)
            dialog = program.find(role="alert")
            program.find("请先设置保存目录", "label", root=dialog)
            window = program.wait_for(
                lambda: [w for w in program.run_x("xdotool", "search", "--onlyvisible", "--name",
                                                  "^ZEFU截图$").split()
                         if int(w) != program.window_id], "the message dialog's own window")
            self.assertTrue(window)
            self.assertFalse(program.settings_file().exists())
            program.press("确定", root=dialog)
            program.wait_for(lambda: not program.is_showing(dialog), "the dialog to close")
            # Still the settings panel, and still nothing written.
            program.find("保存并开始", "push button")
            self.assertFalse(program.settings_file().exists())
            self.assertEqual(list(program.data_folder.iterdir()), [])

    def test_folder_from_the_dialog_is_saved_and_the_running_panel_shown(self):
        with Program(EXECUTABLE) as program:
            # xdotool types characters outside the keyboard map by remapping a key on the fly,
            # which a busy server can lose; the Chinese path is covered by the file test.
            chosen = program.save_folder / "shots 2026"
            chosen.mkdir()
            program.press("选择", timeout=20)
            program.choose_folder_in_dialog(chosen)
            program.wait_for(lambda: str(chosen) in program.entry_texts(), "the chosen folder")
            self.assertIsNone(program.find_window("选择文件夹"))

            program.press("保存并开始")
            program.find("立即截图", "push button")
            program.find("ZEFU截图运行中", contains=True)
            self.assertEqual(program.settings_file().read_text(encoding="utf-8"),
                             settings_json(save_path=str(chosen)))


class ConsoleTest(unittest.TestCase):
    def test_failed_command_is_reported_on_standard_error(self):
        with Program(EXECUTABLE) as program:
            # A save folder that cannot be made: its parent is a file.
            blocker = program.save_folder / "a file"
            blocker.write_text("not a folder")
            program.find("保存并开始", "push button", timeout=20)
            program.fill(program.entries()[-1], str(blocker / "shots"))
            program.wait_for(lambda: str(blocker / "shots") in program.entry_texts(), "the path")
            program.press("保存并开始")
            program.press("立即截图")
            line = program.wait_for(
                lambda: next((l for l in program.stderr().splitlines()
                              if "Failed to invoke take_screenshot:" in l), None),
                "the console line on standard error")
            self.assertIn(str(blocker), line)
            self.assertEqual(program.stdout(), "")
            self.assertEqual(list(program.save_folder.iterdir()), [blocker])


class CloseAndQuitTest(unittest.TestCase):
    def test_close_hides_and_notifies_once(self):
        with Program(EXECUTABLE) as program:
            program.find("保存并开始", "push button", timeout=20)
            for _ in range(3):
                program.request_close()
                program.wait_for(lambda: not program.window_viewable(), "the window to hide")
                time.sleep(0.3)
            program.wait_for(program.notifications, "a notification")
            time.sleep(1.0)  # room for a wrong second notification to arrive
            self.assertEqual(program.notifications(),
                             [{"appname": "ZEFU截图", "summary": "ZEFU截图",
                               "body": MINIMIZED_TEXT}])
            self.assertTrue(program.running())

    def test_quit_ends_with_code_zero(self):
        with Program(EXECUTABLE) as program:
            program.press("退出程序", timeout=20)
            self.assertEqual(program.wait_exit(10), 0)


if __name__ == "__main__":
    harness.run_tests()
