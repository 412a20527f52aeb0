"""The hot-key field with real key presses (XTEST) on the real window, and the hot key it saves."""

import shutil
import sys
import tempfile
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import harness  # noqa: E402
from harness import Program, settings_json, settings_record  # noqa: E402

EXECUTABLE = harness.executable()


class WindowsKeyTest(unittest.TestCase):
    def test_windows_key_is_recorded_and_the_saved_combination_captures(self):
        from PIL import Image
        folder = Path(tempfile.mkdtemp(prefix="zefu-saved-"))
        self.addCleanup(shutil.rmtree, folder, True)
        with Program(EXECUTABLE, settings=settings_record(save_path=folder)) as program:
            keymap = program.run_x("xmodmap", "-pm")
            for keysym in ("Super_L", "Control_L", "ISO_Level3_Shift"):
                self.assertIn(keysym, keymap, "a key this test presses is not on the keyboard map")
            program.find("保存并开始", "push button", timeout=20)
            field = program.entries()[0]
            field.queryComponent().grabFocus()

            # Each row: what is pressed (xdotool's words) and what the field shows then; None: as
            # before. Shift before Alt makes X11 report the Alt key as "Meta": still Alt, not Win.
            presses = [
                (["key", "super+a"], "Win+A"),
                (["keydown", "ctrl", "keydown", "ISO_Level3_Shift", "sleep", "0.2",
                  "keyup", "ISO_Level3_Shift", "keyup", "ctrl"], None),
                (["key", "shift+alt+1"], "Alt+Shift+!"),
                (["key", "ctrl+super+F5"], "Ctrl+Win+F5"),
            ]
            for keys, shown in presses:
                before = program.text_of(field)
                program.run_x("xdotool", "windowfocus", "--sync", str(program.window_id),
                              check=False)
                program.run_x("xdotool", *keys)
                if shown is None:
                    # Nothing to wait for: watch the field for a while instead.
                    deadline = time.monotonic() + 1.0
                    while time.monotonic() < deadline:
                        self.assertEqual(program.text_of(field), before, keys)
                        time.sleep(0.05)
                else:
                    try:
                        program.wait_for(lambda: program.text_of(field) == shown, repr(shown))
                    except harness.TimedOut:
                        self.fail(f"{keys}: the field shows {program.text_of(field)!r}, "
                                  f"not {shown!r}")

            program.press("保存并开始")
            program.find("立即截图", "push button")
            self.assertEqual(program.settings_file().read_text(encoding="utf-8"),
                             settings_json(save_path=folder, hotkey="Ctrl+Win+F5"))
            self.assertNotIn("注册快捷键失败", program.stderr())
            before = program.still_screen()
            program.run_x("xdotool", "key", "ctrl+super+F5")
            saved = folder / "1.png"
            program.wait_for(saved.exists, "1.png from Ctrl+Win+F5")
            with Image.open(saved) as picture:
                self.assertEqual((picture.mode, picture.size), ("RGBA", (1920, 1080)))
                self.assertEqual(picture.convert("RGB").tobytes(), before.tobytes())


if __name__ == "__main__":
    harness.run_tests()
